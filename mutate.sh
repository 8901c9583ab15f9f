#!/bin/bash
# usage: mutate.sh file 'python replace old' 'new'
f=src/$1; cp $f /tmp/mut/orig
python3 - "$f" "$2" "$3" <<'P'
import sys
f,o,n=sys.argv[1:]
s=open(f).read()
assert o in s, "pattern not found: "+o
open(f,'w').write(s.replace(o,n,1))
P
cmake --build b --target halvern_block_zeta >/dev/null 2>&1 || echo BUILD FAILED
timeout 60 ./b/tests/module_tests --gtest_filter='*Registration*:*CommandLine*:*HostNameMismatch*:BlockSetup*' 2>&1 | grep -E "^\[  FAILED  \] [A-Z]|PASSED|Segmentation|core" | head -8
echo "exit=$?"
cp /tmp/mut/orig $f
cmake --build b --target halvern_block_zeta >/dev/null 2>&1
