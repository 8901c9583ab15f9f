#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_blockhost_model into
fuzz/corpus/blockhost_model/seed-<case>: each seed is a model file as
blockhost reads it. The example model, models that keep the rules and stop
or complete on the module, and the hostile shapes model files are checked
for: deep nesting, keys given twice, control characters, text that is not
UTF-8, numbers beyond a double or an int32, and text that is no model.
Run it again after changing a case; regression inputs (regression-*) are
kept as they are.

    python3 fuzz/make_blockhost_model_corpus.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def model(*blocks, name=None):
    document = {} if name is None else {"name": name}
    document["blocks"] = list(blocks)
    return json.dumps(document, ensure_ascii=False).encode()


def block(name, **keys):
    return dict(name=name, **keys)


def nested(depth):
    """A block whose sampleTime is a list nested depth levels below the file."""
    inner = "[" * (depth - 3) + "0.01" + "]" * (depth - 3)
    return ('{"blocks": [{"name": "deep", "sampleTime": ' + inner + '}]}').encode()


SEEDS = {
    # The example model and the smallest one, named after its file.
    "example-model": open(os.path.join(ROOT, "examples", "can_model.json"), "rb").read(),
    "one-block-defaults": b'{"blocks": [{"name": "tx"}]}',
    "every-input-source": model(*(block(s, input=s) for s in
                                  ("standard", "extended", "inherited", "double", "unconnected")), name="sources"),
    "tx-modes-in-and-out-of-range": model(*(block("mode_%d" % i, txMode=m) for i, m in
                                            enumerate((1, 2, 3, 0, 4, -1, 3.7, 1e308)))),
    "buffers-ends-of-int32": model(block("ends", buffers=[-2147483648, 2147483647, 0, 2.0, -0.0]),
                                   block("none", buffers=[]), block("many", buffers=list(range(40)))),
    "sample-times": model(block("pair", sampleTime=[0.02, 0.005]), block("empty", sampleTime=[]),
                          block("three", sampleTime=[0.01, 0, 1]), block("negative", sampleTime=-1),
                          block("huge", sampleTime=1e308), block("tiny", sampleTime=5e-324)),
    "modules-and-queues": model(block("m0", module=0, fifoQueueLength=0), block("m3", module=3.5),
                                block("q", fifoQueueLength=-10), block("big", module=2147483648)),
    "many-blocks": model(*(block("b%d" % i, txMode=1 + i % 3, input=("standard", "extended")[i % 2])
                           for i in range(60))),
    # Names that are good and must come back exactly.
    "names-that-read-back": model(block('quote"back\\slash'), block("caf\u00e9 \u65e5\u672c"),
                                  block("\U0001F600 emoji"), block("nbsp \u00a0 and \u2028 separator"),
                                  block("} brace"), block("Name  \"x\" {"), block("  spaces  "),
                                  name="model \"quoted\" \\ {"),
    "name-escaped-in-json": b'{"name": "\\u00e9\\ud83d\\ude00\\/", "blocks": [{"name": "\\u0041\\u005c"}]}',
    # Names that must be refused.
    "name-newline": model(block("line\nbreak")),
    "name-tab": model(block("tab\there")),
    "name-nul": b'{"blocks": [{"name": "nul\\u0000byte"}]}',
    "name-escape-sequence": model(block("\u001b[31mred")),
    "name-del": model(block("del\u007f")),
    "name-c1-control": model(block("m\u009b31m"), block("c\u0085d")),
    "model-name-c1-control": b'{"name": "\\u0080", "blocks": [{"name": "ok"}]}',
    "name-empty": model(block("")),
    "model-name-newline": model(block("ok"), name="two\nlines"),
    "name-not-text": b'{"blocks": [{"name": 3}]}',
    # Keys given twice, and blocks named twice.
    "key-twice-top": b'{"name": "a", "name": "b", "blocks": [{"name": "x"}]}',
    "blocks-twice": b'{"blocks": [{"name": "x"}], "blocks": [{"name": "y"}]}',
    "key-twice-in-block": b'{"blocks": [{"name": "x", "txMode": 1, "txMode": 3}]}',
    "block-named-twice": model(block("same"), block("same")),
    # Keys that are no model file's, some holding control characters.
    "unknown-key": b'{"blocks": [{"name": "x", "txmode": 3}]}',
    "unknown-key-with-newline": b'{"blocks": [{"name": "x", "tx\\nMode": 3}]}',
    "unknown-top-key-with-escape": b'{"\\u001b[2J": 1, "blocks": [{"name": "x"}]}',
    "input-with-newline": b'{"blocks": [{"name": "x", "input": "stand\\nard"}]}',
    # Raw control characters and text that is not UTF-8.
    "raw-newline-in-text": b'{"blocks": [{"name": "a\nb"}]}',
    "raw-escape-in-key": b'{"blocks": [{"name": "x", "\x1b": 1}]}',
    "not-utf8-in-name": b'{"blocks": [{"name": "\xff\xfe"}]}',
    "not-utf8-in-key": b'{"blocks": [{"name": "x", "\xc0\x80": 1}]}',
    "lone-surrogate": b'{"blocks": [{"name": "\\udc00"}]}',
    "byte-order-mark": b'\xef\xbb\xbf{"blocks": [{"name": "bom"}]}',
    # Numbers beyond what blockhost keeps.
    "number-beyond-double": b'{"blocks": [{"name": "x", "module": 1e309}]}',
    "number-beyond-double-negative": b'{"blocks": [{"name": "x", "sampleTime": [-1e400]}]}',
    "number-beyond-uint64": b'{"blocks": [{"name": "x", "txMode": 18446744073709551616}]}',
    "buffer-beyond-int32": b'{"blocks": [{"name": "x", "buffers": [2147483648]}]}',
    "buffer-fraction": b'{"blocks": [{"name": "x", "buffers": [1.5]}]}',
    # Values the module reads differently: warned of, and run.
    "values-read-differently": model(block("a", module=2.5, txMode=3.9, fifoQueueLength=-0.5,
                                           buffers=[1.5, -2.5, 4294967296, -1e300, 2147483647.5]),
                                     block("b", txMode=-3.9, module=1e300, fifoQueueLength=5e-324)),
    # Several mistakes on several lines, and warnings beside them.
    "several-mistakes": (b'{\n  "name": "m",\n  "blocks": [\n'
                         b'    {"name": "a", "txMode": "3", "buffers": [0, 1.5]},\n'
                         b'    {"name": "b", "txmode": 1, "input": "grounded"},\n'
                         b'    {"name": "a", "module": 1e309, "fifoQueueLength": 2.7},\n'
                         b'    {"sampleTime": [0.1, "x"]}\n  ]\n}\n'),
    "number-underflow": b'{"blocks": [{"name": "x", "sampleTime": 1e-400}]}',
    # Nesting at the bound, past it, and far past it.
    "nesting-32": nested(32),
    "nesting-33": nested(33),
    "nesting-2000": b"[" * 2000 + b"]" * 2000,
    "nesting-unclosed": b'{"blocks": [' + b"{" * 200,
    # Text that is no model.
    "empty-file": b"",
    "list-not-object": b"[]",
    "null": b"null",
    "no-blocks": b'{"name": "x"}',
    "no-block": b'{"blocks": []}',
    "blocks-not-list": b'{"blocks": {"name": "x"}}',
    "block-not-object": b'{"blocks": ["x"]}',
    "trailing-text": b'{"blocks": [{"name": "x"}]} x',
    "two-documents": b'{"blocks": [{"name": "x"}]}{"blocks": [{"name": "y"}]}',
}


def main():
    folder = os.path.join(HERE, "corpus", "blockhost_model")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith("seed-"):
            os.remove(os.path.join(folder, name))
    for name, data in SEEDS.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as out:
            out.write(data)
    print("%d seeds in %s" % (len(SEEDS), folder))


if __name__ == "__main__":
    main()
