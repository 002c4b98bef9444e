#!/usr/bin/env bash
# Fails where a sentence of the rendered manual page runs past 40 words. Each paragraph is
# rendered on one line, unhyphenated, and split after each full stop, question or exclamation
# mark that ends a word; a heading or a list item's tag ends where its line does.
# Usage: manual_page_sentences.sh GROFF PAGE
set -euo pipefail
"$1" -man -Tutf8 -rLL=10000n -rHY=0 -P-cbou "$2" | sed 's/^ *//' | awk '
{
  line = $0
  while (line != "") {
    if (match(line, /[.!?][)"\047\342\200\235]*( |$)/)) {
      sentence = substr(line, 1, RSTART + RLENGTH - 1)
      line = substr(line, RSTART + RLENGTH)
    } else {
      sentence = line
      line = ""
    }
    sub(/^ +/, "", sentence)
    sub(/ +$/, "", sentence)
    words = split(sentence, unused, / +/)
    if (sentence != "" && words > 40) {
      printf "%d words: %s\n", words, sentence
      long++
    }
  }
}
END { exit long > 0 }'
