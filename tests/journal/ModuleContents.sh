#!/bin/sh
# The module links no libpq and holds none of the code that only the
# commands use to read, draw and send the journal:
#   ModuleContents.sh MODULE NM OBJDUMP
# (the Windows DLL would hold libpq itself, linked statically: its calls and
# the libraries it imports, Winsock's and SSPI's, tell it there).
set -eu
module=$1 nm=$2 objdump=$3
imports=$("$objdump" -p "$module" | grep -E 'NEEDED|DLL Name' || true)
if echo "$imports" | grep -qiE 'libpq|ws2_32|secur32'; then
  echo "$module links libpq or what only it needs:"
  echo "$imports"
  exit 1
fi
symbols=$("$nm" -C "$module")
# The check means something only where the module keeps its symbol table.
echo "$symbols" | grep -q 'pixadj::JournalWriter::write' || { echo "$module: no symbol table to look into"; exit 1; }
viewing=$(echo "$symbols" |
  grep -E 'pixadj::(History(Output|Plot|Stats|Time)|Plant[A-Z][A-Za-z]*|Pg[A-Z][A-Za-z]*|StationHistory|StationOutbox|StationRows|SocketWait|SocketReadiness)::| _?PQ[a-z]+$' || true)
if [ -n "$viewing" ]; then
  echo "$module holds code that only the commands use:"
  echo "$viewing" | head -20
  exit 1
fi
