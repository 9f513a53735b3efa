#!/bin/sh
# Installs docxtemplater and pizzip into bench/docxtemplater/node_modules (not committed).
set -eu
cd "$(dirname "$0")"
npm install --no-audit --no-fund --no-save docxtemplater pizzip
