#!/usr/bin/python3
"""Validates every --json output that blockhost's tests kept against the schema.

The tests keep each standard output of a blockhost run with --json, whatever
its exit status, as a file in one folder (tests/blockhost/json_documents.h);
this runs after them (the CTest fixture blockhost_json_documents) and checks
that each holds exactly one JSON document of the schema's shape, and nothing
after it: blockhost refuses a record on the standard output that holds the
document.

Usage: validate_json_documents.py SCHEMA FOLDER
"""
import json
import os
import sys

try:
    from jsonschema import Draft202012Validator
except ImportError:
    sys.exit("validate_json_documents: python3-jsonschema is missing (scripts/install-deps.sh installs it)")


def main():
    schema_path, folder = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    names = sorted(name for name in os.listdir(folder) if name.endswith(".json")) if os.path.isdir(folder) else []
    if not names:
        sys.exit(f"validate_json_documents: no documents in {folder}: the tests kept none")
    failures = 0
    decoder = json.JSONDecoder()
    for name in names:
        with open(os.path.join(folder, name), "rb") as file:
            raw = file.read()
        problems = []
        try:
            text = raw.decode("utf-8")
            document, end = decoder.raw_decode(text)
            rest = text[end:]
            if rest.strip():
                problems.append(f"text after the document: {rest[:60]!r}")
            elif not rest.startswith("\n"):
                problems.append("the document does not end with a line break")
            for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
                path = "/".join(str(part) for part in error.absolute_path)
                problems.append(f"at /{path}: {error.message[:300]}")
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            problems.append(f"not one JSON document: {error}")
        if problems:
            failures += 1
            print(f"{name}:", file=sys.stderr)
            for problem in problems[:5]:
                print(f"  {problem}", file=sys.stderr)
    print(f"validate_json_documents: {len(names) - failures} of {len(names)} documents match {os.path.basename(schema_path)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
