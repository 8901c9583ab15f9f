#!/usr/bin/python3
"""Validates every --json output that blockhost's tests kept against the schema.

The tests keep each standard output of a blockhost run with --json, whatever
its exit status, as a file in one folder (tests/blockhost/json_documents.h);
this runs after them (the CTest fixture blockhost_json_documents) and checks
that each holds exactly one JSON document of the schema's shape, and nothing
after it: blockhost refuses a record on the standard output that holds the
document.

The schema is tried by one validator a run: Python's jsonschema, or with
--ajv the npm registry's Ajv in strict mode (tests/schema/ajv_validate.js,
installed by scripts/install-deps.sh), so that the schema means the same to
two independent readers. With jsonschema, what no schema can say is checked
too (count_problems): that the summary's counts agree with the roads listed,
and each stopped road ends at the step it names.

Usage: validate_json_documents.py [--ajv] SCHEMA FOLDER
"""
import json
import os
import shutil
import subprocess
import sys

AJV_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema", "ajv_validate.js")
SUMMARY_CAP = 100  # the summary names the first 100 stopped blocks and counts the rest


def jsonschema_problems(schema, documents):
    """{name: [problem, ...]} for each (name, document), by Python's jsonschema."""
    try:
        from jsonschema import Draft202012Validator
    except ImportError:
        sys.exit("validate_json_documents: python3-jsonschema is missing (scripts/install-deps.sh installs it)")
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    verdicts = {}
    for name, document in documents:
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        verdicts[name] = ["at /" + "/".join(str(part) for part in e.absolute_path) + ": " + e.message[:300] for e in errors]
    return verdicts


def ajv_problems(schema_path, documents):
    """{name: [problem, ...]} for each (name, document), by Ajv in strict mode."""
    node = shutil.which("node") or shutil.which("nodejs")
    modules = os.path.join(os.path.dirname(AJV_SCRIPT), "node_modules", "ajv")
    if node is None or not os.path.isdir(modules):
        sys.exit("validate_json_documents: node or Ajv is missing (scripts/install-deps.sh runs npm ci in tests/schema)")
    result = subprocess.run([node, AJV_SCRIPT, schema_path], input=json.dumps(documents).encode("utf-8"),
                            stdout=subprocess.PIPE, check=False)
    if result.returncode != 0:
        sys.exit(f"validate_json_documents: Ajv failed (exit status {result.returncode}) on {schema_path}")
    return {name: errors for name, errors in json.loads(result.stdout)}


def road_problems(where, steps, stopped_at):
    """A road stops at its last step, the one step that ended in an error."""
    if not steps:
        return []
    last = steps[-1]
    if stopped_at is None:
        return [] if last["status"] == "ok" else [f"{where}: complete, but its last step ended in an error"]
    if last["status"] != "error" or last["name"] != stopped_at:
        return [f"{where}: stopped at {stopped_at}, but its last step is {last['name']} ({last['status']})"]
    return []


def count_problems(document):
    """What the schema cannot say: counts that must agree, and names that must match."""
    problems = []
    summary = document.get("summary")
    if summary is not None:
        stopped = summary["blocks"] - summary["complete"]
        if stopped < 0:
            problems.append(f"summary: {summary['complete']} complete of {summary['blocks']} blocks")
        elif stopped != len(summary["stopped"]) + summary["stoppedOmitted"]:
            problems.append(f"summary: {stopped} blocks did not complete, but {len(summary['stopped'])} are named "
                            f"and {summary['stoppedOmitted']} counted")
        elif len(summary["stopped"]) != min(stopped, SUMMARY_CAP):
            problems.append(f"summary: names {len(summary['stopped'])} of {stopped} stopped blocks")
    # Each road as the summary names it: (name, stoppedAt, message, context).
    roads = []
    if "steps" in document:
        roads.append((document["block"]["name"], document["steps"], document["stoppedAt"]))
    for road in document.get("blocks", []):
        roads.append((road["block"]["name"], road["steps"], road["stoppedAt"]))
    for name, steps, stopped_at in roads:
        problems += road_problems(f"block {name!r}", steps, stopped_at)
    listed = "steps" in document or "blocks" in document
    if summary is not None and listed:
        if len(roads) != summary["blocks"]:
            problems.append(f"summary: {summary['blocks']} blocks, but {len(roads)} roads are listed")
        complete = sum(1 for _, _, stopped_at in roads if stopped_at is None)
        if complete != summary["complete"]:
            problems.append(f"summary: {summary['complete']} complete, but {complete} listed roads are")
        named = [
            {"block": name, "stoppedAt": stopped_at, "message": steps[-1]["message"], "context": steps[-1]["context"]}
            for name, steps, stopped_at in roads if stopped_at is not None and steps
        ][:SUMMARY_CAP]
        if named != summary["stopped"]:
            problems.append("summary: its stopped blocks are not the listed roads that stopped, with their last step's words")
    return problems


def read_documents(folder):
    """[(name, document)] of the folder's .json files, and {name: [problem]} for those that hold none."""
    names = sorted(name for name in os.listdir(folder) if name.endswith(".json")) if os.path.isdir(folder) else []
    documents, unread = [], {}
    decoder = json.JSONDecoder()
    for name in names:
        with open(os.path.join(folder, name), "rb") as file:
            raw = file.read()
        try:
            text = raw.decode("utf-8")
            document, end = decoder.raw_decode(text)
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            unread[name] = [f"not one JSON document: {error}"]
            continue
        rest = text[end:]
        if rest.strip():
            unread[name] = [f"text after the document: {rest[:60]!r}"]
        elif not rest.startswith("\n"):
            unread[name] = ["the document does not end with a line break"]
        documents.append((name, document))
    return documents, unread


def main():
    arguments = sys.argv[1:]
    use_ajv = arguments[:1] == ["--ajv"]
    if use_ajv:
        arguments = arguments[1:]
    schema_path, folder = arguments
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    documents, problems = read_documents(folder)
    total = len(documents) + len(problems)
    if total == 0:
        sys.exit(f"validate_json_documents: no documents in {folder}: the tests kept none")
    if use_ajv:
        verdicts = ajv_problems(schema_path, documents)
    else:
        verdicts = jsonschema_problems(schema, documents)
        for name, document in documents:
            if not verdicts[name]:
                verdicts[name] = count_problems(document)
    for name, found in verdicts.items():
        if found:
            problems.setdefault(name, []).extend(found)
    for name in sorted(problems):
        print(f"{name}:", file=sys.stderr)
        for problem in problems[name][:5]:
            print(f"  {problem}", file=sys.stderr)
    validator = "by Ajv in strict mode" if use_ajv else "by jsonschema, their counts checked"
    print(f"validate_json_documents: {total - len(problems)} of {total} documents match "
          f"{os.path.basename(schema_path)} ({validator})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
