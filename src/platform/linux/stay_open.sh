#!/usr/bin/env bash
# Runs its arguments, then keeps the terminal's window open so that what they printed can be read.
"$@"
read -r -p "Press Enter to close"
