#!/usr/bin/python3
"""Hand-broken blockhost documents, each refused.

Each case takes a real --json document of blockhost (run here, on the
project's module) and breaks it one way. A broken document is tried against
the schema by both validators, Python's jsonschema and Ajv in strict mode;
each case says who must refuse it: the schema (both validators), or, for what
no schema can say (counts that must agree), the checks that
tests/blockhost/validate_json_documents.py adds after the schema, which the
schema (both validators) must then accept as it stands. Every document as
blockhost wrote it is accepted by all of them.

Usage: refused_documents.py SCHEMA BLOCKHOST
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blockhost"))
from validate_json_documents import ajv_problems, count_problems, jsonschema_problems  # noqa: E402

MIXED_MODEL = {"name": "mixed", "blocks": [
    {"name": "first"},
    {"name": "refused", "input": "double"},
    {"name": "untimed", "sampleTime": [0.1, 0, 0]},
    {"name": "last", "txMode": 1}]}
# 150 unknown keys: 100 errors listed, 50 counted.
MANY_ERRORS_MODEL = {"name": "many", "blocks": [{"name": f"b{i}", "sampletime": 1} for i in range(150)]}

# The documents broken below: the arguments that make each, and its exit status.
SOURCES = {
    "run": (["run"], 0),
    "run stopped": (["run", "--input", "double"], 1),
    "run quiet": (["run", "--quiet"], 0),
    "run quiet stopped": (["run", "--quiet", "--input", "double"], 1),
    "model": (["model", "{dir}/mixed.json"], 1),
    "model complete": (["model", "{dir}/complete.json"], 0),
    "model quiet": (["model", "--quiet", "{dir}/mixed.json"], 1),
    "sizes": (["sizes"], 0),
    "sizes ended": (["sizes", "--flag", "3"], 1),
    "bad input": (["model", "{dir}/many.json"], 2),
}


def registration_sizes(document):
    return document["steps"][0]["details"]["sizes"]


def without(mapping, key):
    del mapping[key]


def set_to(mapping, key, value):
    mapping[key] = value


def make_error_step(step):
    step.update(status="error", message="a message", context=None)


# (intent, source, break, who refuses it: "schema" or "counts")
CASES = [
    # The exit status and what the document holds.
    ("exit 0 though the road stopped", "run stopped", lambda d: set_to(d, "exitStatus", 0), "schema"),
    ("exit 0 though its last step ended in an error", "run",
     lambda d: (make_error_step(d["steps"][-1]), set_to(d, "stoppedAt", d["steps"][-1]["name"])), "schema"),
    ("exit 0 with an error step on a complete road", "run", lambda d: make_error_step(d["steps"][3]), "schema"),
    ("exit 0 though blocks of the model stopped", "model", lambda d: set_to(d, "exitStatus", 0), "schema"),
    ("exit 0 with a step in error on a complete block of the model", "model complete",
     lambda d: make_error_step(d["blocks"][1]["steps"][2]), "schema"),
    ("exit 0 though the quiet summary names stopped blocks", "model quiet",
     lambda d: set_to(d, "exitStatus", 0), "schema"),
    ("exit 0 with an error listed", "run",
     lambda d: d["errors"].append({"code": "output.lost", "message": "lost"}), "schema"),
    ("exit 0 though the module ended the sizes call", "sizes ended", lambda d: set_to(d, "exitStatus", 0), "schema"),
    ("exit 1 where every step is ok", "run", lambda d: set_to(d, "exitStatus", 1), "schema"),
    ("exit 1 where every block of the model completed", "model complete",
     lambda d: set_to(d, "exitStatus", 1), "schema"),
    ("exit 1 where the quiet summary names no stopped block", "run quiet",
     lambda d: set_to(d, "exitStatus", 1), "schema"),
    ("exit 1 where the sizes call ended well", "sizes", lambda d: set_to(d, "exitStatus", 1), "schema"),
    ("exit 2 with no error", "run", lambda d: set_to(d, "exitStatus", 2), "schema"),
    ("a stopped road whose stoppedAt is null", "run stopped", lambda d: set_to(d, "stoppedAt", None), "schema"),
    ("a road with two steps in error", "run stopped", lambda d: make_error_step(d["steps"][0]), "schema"),
    # Sizes vectors.
    ("empty sizes of a registration", "run", lambda d: set_to(d["steps"][0]["details"], "sizes", {}), "schema"),
    ("a sizes word missing from a registration", "run",
     lambda d: without(registration_sizes(d), "numOutputPorts"), "schema"),
    ("the last sizes word missing from a registration that ended well", "run",
     lambda d: without(registration_sizes(d), "reserved37"), "schema"),
    ("empty sizes of the sizes call", "sizes", lambda d: set_to(d, "sizes", {}), "schema"),
    ("a sizes word missing from the sizes call", "sizes", lambda d: without(d["sizes"], "numSampleTimes"), "schema"),
    ("the first sizes word missing", "sizes", lambda d: without(d["sizes"], "numContStates"), "schema"),
    ("a word past the 38 after a gap", "sizes",
     lambda d: (without(d["sizes"], "reserved37"), set_to(d["sizes"], "extra[38]", 0)), "schema"),
    ("a sizes word of no known name", "sizes", lambda d: set_to(d["sizes"], "numStates", 0), "schema"),
    ("a sizes word that is text", "sizes", lambda d: set_to(d["sizes"], "numIWork", "0"), "schema"),
    # Steps.
    ("no steps", "run", lambda d: set_to(d, "steps", []), "schema"),
    ("the steps left out", "run", lambda d: without(d, "steps"), "schema"),
    ("a block of the model with no steps", "model complete", lambda d: set_to(d["blocks"][0], "steps", []), "schema"),
    ("the roads of the model left out", "model", lambda d: without(d, "blocks"), "schema"),
    # The version.
    ("no version", "run", lambda d: without(d, "schemaVersion"), "schema"),
    ("no version in a bad input's document", "bad input", lambda d: without(d, "schemaVersion"), "schema"),
    ("the version before this one", "model", lambda d: set_to(d, "schemaVersion", 1), "schema"),
    ("the version as text", "sizes", lambda d: set_to(d, "schemaVersion", "2"), "schema"),
    # Quiet.
    ("a --quiet run that does not say it is quiet", "run quiet", lambda d: without(d, "quiet"), "schema"),
    ("a stopped --quiet run that does not say it is quiet", "run quiet stopped",
     lambda d: without(d, "quiet"), "schema"),
    ("a --quiet model that does not say it is quiet", "model quiet", lambda d: without(d, "quiet"), "schema"),
    ("a document with its roads that says it is quiet", "model", lambda d: set_to(d, "quiet", True), "schema"),
    ("quiet false", "run quiet", lambda d: set_to(d, "quiet", False), "schema"),
    ("a quiet sizes call", "sizes", lambda d: set_to(d, "quiet", True), "schema"),
    # Errors past the cap are counted only when the list is full.
    ("errors counted as omitted while fewer than 100 are listed", "bad input",
     lambda d: d["errors"].pop(), "schema"),
    ("a member of no known name", "run", lambda d: set_to(d, "record", ""), "schema"),
    # What the schema cannot say: counts that agree, names that match.
    ("the summary counts a block more than the model lists", "model",
     lambda d: set_to(d["summary"], "blocks", 5), "counts"),
    ("the summary counts a stopped block as complete", "model",
     lambda d: set_to(d["summary"], "complete", 3), "counts"),
    ("a stopped block left out of the summary", "model", lambda d: d["summary"]["stopped"].pop(), "counts"),
    ("stopped blocks counted as omitted while fewer than 100 are named", "model",
     lambda d: set_to(d["summary"], "stoppedOmitted", 1), "schema"),
    ("a complete block of the model left out", "model complete", lambda d: d["blocks"].pop(), "counts"),
    ("a road stopped at a step other than its error step", "run stopped",
     lambda d: set_to(d, "stoppedAt", "outputs"), "counts"),
    ("the summary names the stop with other words than the step", "run stopped",
     lambda d: set_to(d["summary"]["stopped"][0], "message", "other words"), "counts"),
    ("the quiet summary counts more stopped blocks than it names", "model quiet",
     lambda d: set_to(d["summary"], "complete", 1), "counts"),
]


def run_sources(blockhost, folder):
    for name, model in (("mixed", MIXED_MODEL), ("complete", {"name": "complete", "blocks": [
            {"name": "a"}, {"name": "b", "txMode": 1}, {"name": "c", "input": "extended"}]}),
            ("many", MANY_ERRORS_MODEL)):
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as file:
            json.dump(model, file)
    documents = {}
    for source, (arguments, status) in SOURCES.items():
        command = [blockhost] + [argument.format(dir=folder) for argument in arguments] + ["--json"]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
        if result.returncode != status:
            sys.exit(f"refused_documents: {' '.join(command)}: exit status {result.returncode}, not {status}")
        documents[source] = json.loads(result.stdout)
    return documents


def main():
    schema_path, blockhost = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    with tempfile.TemporaryDirectory(prefix="refused_documents.") as folder:
        sources = run_sources(blockhost, folder)
    tried = [("as written: " + source, document) for source, document in sources.items()]
    for intent, source, breaking, _ in CASES:
        document = copy.deepcopy(sources[source])
        breaking(document)
        if document == sources[source]:
            sys.exit(f"refused_documents: {intent}: the break changed nothing in the {source} document")
        tried.append((intent, document))
    by_jsonschema = jsonschema_problems(schema, tried)
    by_ajv = ajv_problems(schema_path, tried)
    refusers = {"schema": ("jsonschema", "Ajv"), "counts": ("the count checks",), None: ()}
    failures = 0
    expected = [(name, None) for name, _ in tried[:len(sources)]] + [(case[0], case[3]) for case in CASES]
    for (name, document), (_, who) in zip(tried, expected):
        refused = {"jsonschema": bool(by_jsonschema[name]), "Ajv": bool(by_ajv[name]),
                   "the count checks": bool(count_problems(document))}
        wanted = {refuser: refuser in refusers[who] for refuser in refused}
        if who == "schema":
            wanted["the count checks"] = refused["the count checks"]  # a schema's refusal needs no count's
        if refused != wanted:
            failures += 1
            wrong = ", ".join(f"{refuser} {'refuses' if refused[refuser] else 'accepts'} it"
                              for refuser in refused if refused[refuser] != wanted[refuser])
            print(f"{name}: {wrong}", file=sys.stderr)
    cases = len(CASES)
    by_schema = sum(1 for case in CASES if case[3] == "schema")
    print(f"refused_documents: {len(sources)} documents as written are accepted, and of {cases} broken ones "
          f"{by_schema} are refused by the schema (jsonschema and Ajv) and {cases - by_schema} by the counts"
          + ("" if failures == 0 else f"; {failures} went otherwise"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
