#!/bin/sh
# The module links no libpq and holds none of the code that only the
# commands use to read, draw and send the journal: ModuleContents.sh MODULE
set -eu
module=$1
if readelf -d "$module" | grep NEEDED | grep -q libpq; then
  echo "$module links libpq:"
  readelf -d "$module" | grep NEEDED
  exit 1
fi
symbols=$(nm -C "$module")
# The check means something only where the module keeps its symbol table.
echo "$symbols" | grep -q 'pixadj::JournalWriter::write' || { echo "$module: no symbol table to look into"; exit 1; }
viewing=$(echo "$symbols" | grep -E 'pixadj::(History(Output|Plot|Stats|Time)|Plant[A-Z][A-Za-z]*|Pg[A-Z][A-Za-z]*|StationHistory|StationOutbox|StationRows|SocketWait)::' || true)
if [ -n "$viewing" ]; then
  echo "$module holds code that only the commands use:"
  echo "$viewing" | head -20
  exit 1
fi
