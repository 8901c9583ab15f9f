#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets, one file per case, into
fuzz/corpus/<target>/seed-<case>. Each seed spells, byte by byte, the
decisions its target reads (see the comments at the top of each target and
fuzz_support.h). Run it again after changing how a target reads its bytes;
regression inputs (regression-*) are kept as they are.

    python3 fuzz/make_corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# --- Numbers and arrays (fuzz_support.h) --------------------------------------

SPECIAL = {
    "nan": 0, "inf": 1, "-inf": 2, "-0": 3, "0": 4, "1": 5, "3": 6, "3.7": 7, "0.5": 8, "-0.5": 9,
    "2^31": 10, "-2^31": 11, "2^31-1": 12, "-2^31-1": 13, "1e300": 14, "-1e300": 15,
    "5200229": 16, "5200229.5": 17, "denormal": 18, "2": 19, "-3.5": 20, "0.01": 21,
    "101.2": 22, "113.9": 23,
}


def num(value):
    """One number: a special by name, a small whole number, or raw bytes."""
    if isinstance(value, str):
        return bytes([SPECIAL[value]])
    if isinstance(value, int) and -96 <= value <= 95:
        return bytes([value + 0xA0])
    return bytes([0x30]) + struct.pack("<d", float(value))


# Class bytes: below 0x80 is double; otherwise the class is byte % 17.
DOUBLE, LOGICAL, CHAR, SINGLE, INT8, INT32, CELL = 0x00, 0x8B, 0x8C, 0x8F, 0x90, 0x94, 0x89
UINT8, INT16, UINT16, UINT32, INT64, UINT64 = 0x91, 0x92, 0x93, 0x95, 0x96, 0x97
STRUCT, FUNCTION = 0x8A, 0x98
INTEGER_CLASSES = {"uint8": UINT8, "int16": INT16, "uint16": UINT16, "int32": INT32, "uint32": UINT32,
                   "int64": INT64, "uint64": UINT64}

# What the data pointer of a full array is (shape bits 3-5).
HANDLES, EMPTY_WITH_POINTER, NULL_HANDLE = 0x08, 0x10, 0x18


def array(dims, values=(), cls=DOUBLE, complex_=False, raw=None, null_data=False, pointer=0):
    shape = (len(dims) | (4 if complex_ else 0) | (0x40 if raw is not None else 0) | (0x38 if null_data else 0)
             | pointer)
    out = bytes([cls, shape]) + bytes(dims)
    if raw is not None:
        return out + raw
    return out + b"".join(num(v) for v in values)


def scalar(value, cls=DOUBLE):
    return array([1, 1], [value], cls)


NULL = bytes([DOUBLE, NULL_HANDLE])  # a null parameter handle, where the target allows one

# Sparse dimensions (fuzz_support.h): "wrap" rows with "wrap" columns multiply
# to exactly 1 past size_t, with "2wrap" columns to 2.
WRAP_ROWS, WRAP_COLUMNS = "wrap", "wrap"


def sparse_rows(rows):
    if rows in ("wrap", "max", "2^32"):
        return bytes([{"wrap": 0xF0, "max": 0xF1, "2^32": 0xF2}[rows]])
    if 0 <= rows <= 4:
        return bytes([rows])
    return b"\xff" + struct.pack("<Q", rows)


def sparse_columns(columns):
    if columns in ("wrap", "2wrap"):
        return bytes([{"wrap": 0xF0, "2wrap": 0xF1}[columns]])
    if 0 <= columns <= 4:
        return bytes([columns])
    assert columns < 1 << 16
    return b"\xff" + struct.pack("<H", columns)


def place(p):
    """A row or column: small ones as they are, "last" for the last one."""
    if p == "last":
        return b"\x80"
    if p < 0x80:
        return bytes([p])
    return b"\xff" + struct.pack("<Q", p)


def sparse(rows, columns, entries=(), cls=DOUBLE, complex_=False, index=None, last_row_outside=False):
    """entries: (row, column, value[, imaginary part]); index: None, "no-column-index" or "no-index";
    last_row_outside: the last stored value moved to a row the array does not have."""
    storage = {None: 0x20, "no-column-index": 0x28, "no-index": 0x30}[index]
    out = bytes([cls, storage | (4 if complex_ else 0) | (0x40 if last_row_outside else 0)]) + sparse_rows(rows) + sparse_columns(columns)
    if rows == 0 or columns == 0:
        assert not entries
        return out
    assert len(entries) <= 8
    out += bytes([len(entries)])
    for entry in entries:
        row, column, value = entry[:3]
        out += place(column) + place(row) + num(value)
        if complex_:
            out += num(entry[3] if len(entry) > 3 else 0)
    return out


EMPTY = array([])


def int32_row(values):
    return array([1, len(values)], cls=INT32, raw=b"".join(struct.pack("<i", v) for v in values))


# --- Targets --------------------------------------------------------------------

def entry_call():
    """head (bits 0-1 nlhs, bit 2 exception exit, bit 3 host name from bytes),
    nrhs, [host name], the host block's TxMode, then the arguments; before the
    second argument a byte whose bit 0 makes it the host's registration
    argument (its shape byte, then what its form reads); after a command-line
    call, the port-count calls."""
    def call(args, nlhs=1, registration=None, name=None, exception=False, tx="3", ports=()):
        head = nlhs | (4 if exception else 0) | (8 if name is not None else 0)
        out = bytes([head, len(args) + (1 if registration is not None else 0)])
        if name is not None:
            assert len(name) % 2 == 0
            out += bytes([len(name) // 2]) + name.encode()
        out += num(tx)
        for i, arg in enumerate(args if registration is None else args[:1] + [None] + args[1:]):
            if i == 1:
                if arg is None:
                    out += b"\x01" + (bytes([registration]) if isinstance(registration, int) else registration)
                    continue
                out += bytes([0])
            out += arg
        if ports:
            assert len(ports) <= 8
            out += bytes([len(ports)])
            for which, count in ports:  # "input" or "output"; -4 .. 4 in one byte, others as an int32
                out += bytes([1 if which == "input" else 0])
                out += bytes([count + 4]) if -4 <= count <= 4 else b"\xc0" + struct.pack("<i", count)
        return out

    def forged(form, extra=b"", columns=1, version_spoiled=False):
        """The registration argument in one of its forms (the target's registrationArgument)."""
        return bytes([form << 4 | (columns - 1) | (8 if version_spoiled else 0)]) + extra

    block = [scalar(1), scalar("0.01"), scalar("3"), int32_row([0, 1, 2]), scalar(10)]
    t_x_u = [EMPTY, EMPTY, EMPTY]
    seeds = {
        "three-rhs-two-lhs": call(t_x_u, nlhs=2),
        "two-lhs": call(t_x_u + [scalar(0)], nlhs=2),
        "flag-1x2": call(t_x_u + [array([1, 2], [0, 0])]),
        "flag-complex-zero": call(t_x_u + [array([1, 1], [0, 0], complex_=True)]),
        "flag-one-char": call(t_x_u + [array([1, 1], cls=CHAR, raw=b"0\x00")]),
        "flag-logical": call(t_x_u + [array([1, 1], cls=LOGICAL, raw=b"\x00")]),
        "flag-half": call(t_x_u + [scalar("0.5")]),
        "flag-2^31": call(t_x_u + [scalar("2^31")]),
        "flag-nan": call(t_x_u + [scalar("nan")]),
        "flag-inf": call(t_x_u + [scalar("inf")]),
        "flag-3": call(t_x_u + [scalar(3)]),
        "flag-lowest-int32": call(t_x_u + [scalar("-2^31")]),
        "flag-minus-zero": call(t_x_u + [scalar("-0")]),
        "flag-int8-zero": call(t_x_u + [scalar(0, INT8)]),
        "flag-single-half": call(t_x_u + [scalar("0.5", SINGLE)]),
        "flag-cell": call(t_x_u + [array([1, 1], cls=CELL)]),
        "host-2x3": call([EMPTY, EMPTY, scalar(0)], registration=2),
        "host-2x1-exception-exit": call([EMPTY, EMPTY, scalar(0)], registration=0, exception=True),
        "host-version-5200229.5": call([EMPTY, EMPTY, scalar(0)], registration=8),
        "host-complex": call([EMPTY, EMPTY, scalar(0)], registration=4),
        "host-name-case": call([EMPTY, EMPTY, scalar(0)], registration=0, name="Halvern_block_zeta"),
        "host-name-longer": call([EMPTY, EMPTY, scalar(0)], registration=0, name="halvern_block_zeta_2"),
        "host-name-too-long": call([EMPTY, EMPTY, scalar(0)], registration=0, name="n" * 300),
        "second-arg-3-rows": call([EMPTY, array([3, 1], [1, "5200229", 0]), EMPTY, scalar(0)]),
        "second-arg-2-rows-address-nan": call([EMPTY, array([2, 1], ["nan", "5200229"]), EMPTY, scalar(0)]),
        "command-line-four": call(t_x_u + [scalar(0)]),
        "command-line-four-lhs0": call(t_x_u + [scalar(0)], nlhs=0),
        "command-line-six": call(t_x_u + [scalar(0), scalar(1), scalar("0.01")]),
        "command-line-nine-mode3": call(t_x_u + [scalar(0)] + block),
        "command-line-nine-mode1": call(t_x_u + [scalar(0)] + block[:2] + [scalar(1)] + block[3:]),
        "command-line-nine-mode-3.7": call(t_x_u + [scalar(0)] + block[:2] + [scalar("3.7")] + block[3:]),
        "command-line-nine-mode-text": call(t_x_u + [scalar(0)] + block[:2] +
                                            [array([1, 1], cls=CHAR, raw=b"3\x00")] + block[3:]),
        "command-line-twelve": call(t_x_u + [scalar(0)] + block + [EMPTY, EMPTY, EMPTY]),
        # FLAG read by its own class, every class with numbers.
        **{f"flag-{name}-zero": call(t_x_u + [scalar(0, cls)]) for name, cls in INTEGER_CLASSES.items()},
        "flag-single-zero": call(t_x_u + [scalar(0, SINGLE)]),
        # Sparse FLAG: counted from its dimensions without wrap-around, read
        # by its stored index (an element not stored is 0).
        "flag-sparse-nothing-stored": call(t_x_u + [sparse(1, 1)]),
        "flag-sparse-zero-stored": call(t_x_u + [sparse(1, 1, [(0, 0, 0)])]),
        "flag-sparse-half": call(t_x_u + [sparse(1, 1, [(0, 0, "0.5")])]),
        "flag-sparse-3": call(t_x_u + [sparse(1, 1, [(0, 0, 3)])]),
        "flag-sparse-int8-3": call(t_x_u + [sparse(1, 1, [(0, 0, 3)], cls=INT8)]),
        "flag-sparse-logical": call(t_x_u + [sparse(1, 1, [(0, 0, 1)], cls=LOGICAL)]),
        "flag-sparse-complex": call(t_x_u + [sparse(1, 1, [(0, 0, 0, 1)], complex_=True)]),
        "flag-sparse-1x2": call(t_x_u + [sparse(1, 2)]),
        "flag-sparse-wrapping-to-1": call(t_x_u + [sparse(WRAP_ROWS, WRAP_COLUMNS)]),
        "flag-sparse-wrapping-to-1-stored-0": call(t_x_u + [sparse(WRAP_ROWS, WRAP_COLUMNS, [(0, 0, 0)])]),
        "flag-sparse-wrapping-to-1-stored-3-last": call(t_x_u + [sparse(WRAP_ROWS, WRAP_COLUMNS,
                                                                        [("last", "last", 3)])]),
        "flag-sparse-wrapping-to-2": call(t_x_u + [sparse(WRAP_ROWS, "2wrap")]),
        "flag-sparse-size-max-rows": call(t_x_u + [sparse("max", 1)]),
        "flag-sparse-2^63-by-2-wraps-to-0": call(t_x_u + [sparse(1 << 63, 2)]),
        # A host that hands out sparse data without its index: nothing can be found.
        "flag-sparse-3-no-column-index": call(t_x_u + [sparse(1, 1, [(0, 0, 3)], index="no-column-index")]),
        "flag-sparse-3-no-index": call(t_x_u + [sparse(1, 1, [(0, 0, 3)], index="no-index")]),
        "flag-empty-with-pointer": call(t_x_u + [array([1, 0], pointer=EMPTY_WITH_POINTER)]),
        "flag-double-without-data": call(t_x_u + [array([1, 1], [0], null_data=True)]),
        "flag-cell-with-handles": call(t_x_u + [array([1, 1], cls=CELL, pointer=HANDLES)]),
        # The host's mark forged: addresses no record can have, sparse
        # storage, no data, no elements.
        "host-address-0": call([EMPTY, EMPTY, scalar(0)], registration=forged(1, b"\x00\x00")),
        "host-address-4088": call([EMPTY, EMPTY, scalar(0)], registration=forged(1, b"\xf8\x0f")),
        "host-address-4096": call([EMPTY, EMPTY, scalar(0)], registration=forged(1, b"\x00\x10")),
        "host-address-65535": call([EMPTY, EMPTY, scalar(0)], registration=forged(1, b"\xff\xff")),
        "host-address-plus-1": call([EMPTY, EMPTY, scalar(0)], registration=forged(2, b"\x00")),
        "host-address-plus-half-alignment": call([EMPTY, EMPTY, scalar(0)], registration=forged(2, b"\x03")),
        "host-address-plus-a-half": call([EMPTY, EMPTY, scalar(0)], registration=forged(8)),
        "host-address-at-the-limit": call([EMPTY, EMPTY, scalar(0)], registration=forged(3, b"\x00")),
        "host-address-beyond-the-limit-aligned": call([EMPTY, EMPTY, scalar(0)], registration=forged(3, b"\x01")),
        "host-address-2^64": call([EMPTY, EMPTY, scalar(0)], registration=forged(3, b"\x02")),
        "host-address-inf": call([EMPTY, EMPTY, scalar(0)], registration=forged(3, b"\x03")),
        "host-address-far-beyond": call([EMPTY, EMPTY, scalar(0)], registration=forged(3, b"\xc8")),
        "host-sparse": call([EMPTY, EMPTY, scalar(0)], registration=forged(4)),
        "host-sparse-2x3": call([EMPTY, EMPTY, scalar(0)], registration=forged(4, columns=3)),
        "host-null-data": call([EMPTY, EMPTY, scalar(0)], registration=forged(5)),
        "host-2x0-with-pointer": call([EMPTY, EMPTY, scalar(0)], registration=forged(6)),
        "host-sparse-nothing-stored": call([EMPTY, EMPTY, scalar(0)], registration=forged(7)),
        "second-arg-address-100": call([EMPTY, array([2, 1], [100, "5200229"]), EMPTY, scalar(0)]),
        "second-arg-sparse-mark": call([EMPTY, sparse(2, 1, [(0, 0, 70000), (1, 0, "5200229")]), EMPTY, scalar(0)]),
        "second-arg-int32-mark": call([EMPTY, array([2, 1], cls=INT32, raw=struct.pack("<ii", 65536, 5200229)),
                                       EMPTY, scalar(0)]),
        # A command-line record's own port-count functions, after the call.
        "command-line-four-port-counts": call(t_x_u + [scalar(0)],
                                              ports=[("input", -1), ("output", -4), ("input", 3), ("output", 2),
                                                     ("input", 0), ("output", -2147483648), ("input", 64)]),
        "command-line-nine-port-counts": call(t_x_u + [scalar(0)] + block,
                                              ports=[("output", 1), ("input", -3), ("input", 2), ("output", 0)]),
    }
    return seeds


def host_dispatch():
    """registry bits, host bits, five attribute bytes, [parameter count],
    the parameters, the step count, then the steps (see the target)."""
    def host(params, steps=(), registry=0, host_bits=0, attribs=b"\x00" * 5, count=None):
        assert len(steps) < 24, "the target takes at most 23 steps"
        out = bytes([registry, host_bits | (0xE0 if count is not None else 0)]) + attribs
        if count is not None:
            out += bytes([count])
        return out + b"".join(params) + bytes([len(steps)]) + b"".join(steps)

    def flag(f):  # a dispatch step: op 0, then 95 + selector
        return b"\x00" + bytes([f - 95])

    def special_flag(name):
        return b"\x00\xc0" + bytes([SPECIAL[name]])

    def port_arg(pick):  # 0 extended id, 1 standard id, 2 INVALID_DTYPE_ID, 3 double
        return b"\x03\x01" + bytes([pick])

    def call_arg(value):  # -1 .. 2
        return b"\x03\x00" + bytes([value + 1])

    def slot(which):  # 0 set-up, 1 sample times, 2 outputs, 3 terminate, 4 var hit, 5 zero crossings, 7 rtw
        return b"\x02" + bytes([which])

    def negotiate(port, standard=True):  # slot 6: the negotiation with its own arguments
        return b"\x02\x06" + bytes([port + 1, 1, 0 if standard else 1])

    def fill(slot_id, choice):  # choice & 3: 0 empty, 1 or 2 a probe, 3 the block's method
        return b"\x04" + bytes([slot_id, choice])

    def fail(from_relative, answer_index):  # answers[i] = 0, 1, 2, 5, -1 from the next call + from_relative
        return b"\x05" + bytes([from_relative, answer_index])

    def replace_params(params):  # the host's new dialog parameters
        return b"\x06\x00" + bytes([len(params)]) + b"".join(params)

    hide_port_count, hide_port_array, show_port = b"\x06\x01", b"\x06\x02", b"\x06\x03"

    def record_op(case, take_away=False, name=0, extra=b""):
        """A record operation called directly: 0 dialogParameter (extra: the
        index selector), 1 lookup, 2 registration, 3 size (extra: the size),
        4 zero value; take_away: on a copy of the record without that handle
        array or function. name: 0 extended, 1 standard, 2 double, 3 int32, 4 "T"."""
        what = next(b for b in range(256) if b % 5 == case and bool(b & 0x80) == take_away)
        return b"\x07" + bytes([what, name]) + extra

    def index(i):  # the dialogParameter index: -2 .. 6 in one byte, others as an int32
        return bytes([i + 2]) if -2 <= i <= 6 else b"\xf0" + struct.pack("<i", i)

    toggle_dims = b"\x03\x04"
    dims_arg = b"\x03\x03\x01"
    times_arg = b"\x03\x02" + num("0.01") + num(0)

    def block(tx="3", sample=None, buffers=None, module=1, fifo=10):
        return [scalar(module), sample if sample is not None else scalar("0.01"), scalar(tx),
                buffers if buffers is not None else int32_row([0, 1, 2]), scalar(fifo)]

    road = [port_arg(1), flag(113), flag(132), flag(101), flag(104), flag(107), flag(119)]
    seeds = {
        "road-mode3": host(block(), road),
        "road-mode1": host(block("1"), road),
        "road-mode-minus-3.5": host(block("-3.5"), road),
        "module-2.7-fifo-10.9": host(block("1", module=2.7, fifo=10.9), [flag(119)]),
        "extended-accepted": host(block(), [port_arg(0), flag(113)]),
        "double-refused": host(block(), [port_arg(3), flag(113)]),
        "port-1-refused": host(block(), [port_arg(1), call_arg(1), flag(113)]),
        "invalid-id-refused": host(block(), [port_arg(2), flag(113)]),
        "negotiate-through-slot": host(block(), [negotiate(0), negotiate(0, False), negotiate(1), negotiate(-1)]),
        "no-lookup": host(block(), road, registry=0x01),
        "no-register": host(block(), road, registry=0x02),
        "no-size-no-zero": host(block(), road, registry=0x0C),
        "refuse-all": host(block(), road, registry=0x10),
        "refuse-extended": host(block(), road, registry=0x20),
        "refuse-standard": host(block(), road, registry=0x40),
        "no-registry": host(block(), road, registry=0x80),
        "knows-both": host(block(), road, host_bits=0x03),
        "knows-extended": host(block(), road, host_bits=0x01),
        "knows-both-no-lookup": host(block(), road, registry=0x01, host_bits=0x03),
        "unconnected": host(block(), road, host_bits=0x04),
        "port-counts-refused": host(block(), [flag(101), flag(119)], host_bits=0x08),
        "exception-exit": host(block(), road, host_bits=0x10),
        "attribute-bits-kept": host(block("1"), [flag(101)], attribs=b"\x0e\x04\x02\x08\x06"),
        "four-params": host(block()[:4], count=4),
        "six-params": host(block() + [EMPTY], count=6),
        "sample-time-pair": host(block(sample=array([1, 2], ["0.01", 0.005])), [flag(101)]),
        "sample-time-column": host(block(sample=array([2, 1], ["0.01", 0.005])), [flag(101)]),
        "sample-time-empty": host(block(sample=EMPTY), [flag(101)]),
        "sample-time-three": host(block(sample=array([1, 3], [0.1, 0, 0])), [flag(101)]),
        "sample-time-negative": host(block(sample=scalar(-1)), [flag(101), slot(1)]),
        "sample-time-text": host(block(sample=array([1, 1], cls=CHAR, raw=b"1\x00")), [flag(101)]),
        "sample-time-single": host(block(sample=scalar("0.01", SINGLE)), [flag(101)]),
        "buffers-empty": host(block(buffers=EMPTY), [flag(119)]),
        "buffers-doubles": host(block(buffers=array([1, 3], [0, "3.7", "nan"])), [flag(119)]),
        "buffers-without-data": host(block(buffers=array([1, 2], [0, 1], null_data=True)), [flag(119)]),
        "buffers-cell": host(block(buffers=array([1, 2], cls=CELL)), [flag(119)]),
        "writer-refuses-module": host(block(), [fail(1, 0), flag(119)]),
        "writer-answers-5": host(block(), [fail(0, 3), flag(119)]),
        "writer-refuses-pwork-close": host(block(), [fail(11, 0), flag(119)]),
        "flags-without-slots": host(block(), [flag(f) for f in (111, 112, 114, 115, 116, 120, 121, 122, 123,
                                                                126, 127, 128, 131, 133, 142)]),
        "invalid-flags": host(block(), [flag(f) for f in (95, 100, 102, 141, 143, 146)] +
                              [special_flag(v) for v in ("0", "-0.5", "nan", "inf", "2^31")]),
        "fractional-flags": host(block(), [special_flag("113.9"), special_flag("101.2")]),
        "var-hit-zero-crossings": host(block(), [flag(103), flag(108), slot(4), slot(5)]),
        "run-time-methods": host(block(), [slot(2), slot(3)]),
        "set-up-again": host(block(), [slot(0), slot(7), slot(1)]),
        "probes-width-and-dims": host(block(), [fill(4, 1), fill(5, 1), port_arg(3), flag(115), flag(116),
                                                toggle_dims, dims_arg, flag(115), flag(126), flag(127),
                                                toggle_dims, flag(126)]),
        "probes-record-and-port-slots": host(block(), [fill(i, 1) for i in (0, 1, 2, 3, 6, 7, 8)] + [call_arg(2)] +
                                         [flag(f) for f in (111, 112, 113, 114, 119, 120, 121)]),
        "probes-time-frame-default-pass": host(block(), [fill(i, 1) for i in (9, 10, 11, 12, 13, 14, 15)] +
                                           [times_arg, call_arg(2)] +
                                           [flag(f) for f in (122, 123, 128, 131, 132, 133, 142)]),
        "empty-slots-of-block-methods": host(block(), [fill(2, 0), fill(6, 0), fill(13, 0),
                                                       flag(113), flag(119), flag(132), flag(101)]),
        "block-methods-back": host(block(), [fill(2, 1), fill(2, 3), port_arg(1), flag(113)]),
        "dims-slot-empty": host(block(), [toggle_dims, fill(4, 0), fill(5, 0), flag(126), flag(127)]),
        # Sample times of every class with numbers, and sparse ones: counted
        # from the dimensions without wrap-around, read by stored index.
        **{f"sample-time-{name}": host(block(sample=scalar(2, cls)), [flag(101)])
           for name, cls in INTEGER_CLASSES.items()},
        "sample-time-sparse-pair": host(block(sample=sparse(1, 2, [(0, 0, "0.01"), (0, 1, 0.005)])), [flag(101)]),
        "sample-time-sparse-offset-only": host(block(sample=sparse(1, 2, [(0, 1, "0.5")])), [flag(101)]),
        "sample-time-sparse-column-period-only": host(block(sample=sparse(2, 1, [(0, 0, "0.01")])), [flag(101)]),
        "sample-time-sparse-column-offset-only": host(block(sample=sparse(2, 1, [(1, 0, "0.5")])), [flag(101)]),
        "sample-time-without-data": host(block(sample=array([1, 2], [1, 0], null_data=True)), [flag(101)]),
        "sample-time-sparse-nothing-stored": host(block(sample=sparse(1, 1)), [flag(101), slot(1)]),
        "sample-time-sparse-single-pair": host(block(sample=sparse(1, 2, [(0, 0, 1), (0, 1, "0.5")], cls=SINGLE)),
                                               [flag(101)]),
        "sample-time-sparse-logical": host(block(sample=sparse(1, 1, [(0, 0, 1)], cls=LOGICAL)), [flag(101)]),
        "sample-time-sparse-wrapping-to-1": host(block(sample=sparse(WRAP_ROWS, WRAP_COLUMNS, [(0, 0, 1)])),
                                                 [flag(101)]),
        "sample-time-sparse-wrapping-to-2": host(block(sample=sparse(WRAP_ROWS, "2wrap", [(0, 0, 1), (1, 0, 2)])),
                                                 [flag(101)]),
        "sample-time-sparse-no-column-index": host(block(sample=sparse(1, 2, [(0, 0, "0.01")],
                                                                       index="no-column-index")), [flag(101)]),
        "sample-time-sparse-no-index": host(block(sample=sparse(1, 2, [(0, 1, "0.01")], index="no-index")),
                                            [flag(101)]),
        # Buffers of every class, sparse ones with zeros where nothing is
        # stored, and counts the record cannot carry.
        **{f"buffers-{name}": host(block(buffers=array([1, 2], [1, -1], cls)), [flag(119)])
           for name, cls in list(INTEGER_CLASSES.items()) + [("single", SINGLE)]},
        "buffers-logical": host(block(buffers=array([1, 3], cls=LOGICAL, raw=b"\x00\x01\x05")), [flag(119)]),
        "buffers-char": host(block(buffers=array([1, 2], cls=CHAR, raw=b"1\x00\xff\xff")), [flag(119)]),
        "buffers-cell-with-handles": host(block(buffers=array([1, 2], cls=CELL, pointer=HANDLES)), [flag(119)]),
        "buffers-struct-with-handles": host(block(buffers=array([2, 1], cls=STRUCT, pointer=HANDLES)), [flag(119)]),
        "buffers-function-without-data": host(block(buffers=array([1, 1], cls=FUNCTION)), [flag(119)]),
        "buffers-empty-with-pointer": host(block(buffers=array([0, 3], cls=INT32, pointer=EMPTY_WITH_POINTER)),
                                           [flag(119)]),
        "buffers-sparse": host(block(buffers=sparse(1, 4, [(0, 1, 7), (0, 3, "-3.5")])), [flag(119)]),
        "buffers-sparse-column": host(block(buffers=sparse(3, 1, [(2, 0, 5)])), [flag(119)]),
        "buffers-sparse-nothing-stored": host(block(buffers=sparse(1, 3)), [flag(119)]),
        "buffers-sparse-logical": host(block(buffers=sparse(2, 2, [(1, 0, 1), (0, 1, 1)], cls=LOGICAL)),
                                       [flag(119)]),
        "buffers-sparse-int32": host(block(buffers=sparse(1, 3, [(0, 2, 9)], cls=INT32)), [flag(119)]),
        "buffers-sparse-no-column-index": host(block(buffers=sparse(1, 3, [(0, 1, 4)], index="no-column-index")),
                                               [flag(119)]),
        "buffers-sparse-no-index": host(block(buffers=sparse(1, 3, [(0, 1, 4)], index="no-index")), [flag(119)]),
        "buffers-sparse-0-by-5": host(block(buffers=sparse(0, 5)), [flag(119)]),
        "buffers-sparse-wrapping-to-1": host(block("3", buffers=sparse(WRAP_ROWS, WRAP_COLUMNS, [(0, 0, 3)])),
                                             [flag(119)]),
        "buffers-sparse-2^63-by-2-wraps-to-0": host(block(buffers=sparse(1 << 63, 2)), [flag(119)]),
        "buffers-sparse-2^31-elements": host(block(buffers=sparse(65536, 32768)), [flag(119)]),
        "buffers-sparse-many-rows-kept-short": host(block(buffers=sparse(1 << 20, 1, [("last", 0, 6)])),
                                                    [flag(119)]),
        # Records without the parameters a method reads, or without the
        # input port: refused, nothing written.
        "no-params": host([], [flag(101), flag(119), flag(113), flag(132), slot(0), slot(1), slot(7)], count=0),
        "two-params": host(block()[:2], [flag(101), flag(119), port_arg(1), flag(113), flag(132)], count=2),
        "null-module-handle": host([NULL] + block()[1:], [flag(119), flag(101)]),
        "null-sample-time-handle": host(block()[:1] + [NULL] + block()[2:], [flag(101), slot(1), flag(119)]),
        "null-buffers-handle": host(block()[:3] + [NULL] + block()[4:], [flag(119)]),
        "null-fifo-handle": host(block()[:4] + [NULL], [flag(119)]),
        "six-params-mode3": host(block() + [EMPTY], [flag(119), flag(101), flag(113)], count=6),
        "six-params-null-tx-mode": host(block()[:2] + [NULL] + block()[3:] + [EMPTY], [flag(119)], count=6),
        "params-replaced": host(block(), [replace_params(block()[:3]), flag(101), flag(119), slot(0),
                                          replace_params(block("3")), flag(119), slot(0), flag(119),
                                          replace_params(block("1")), flag(119)]),
        "port-hidden-by-count": host(block(), [port_arg(1), hide_port_count, flag(113), flag(132), negotiate(0),
                                               show_port, flag(113), flag(132)]),
        "port-hidden-by-array": host(block(), [port_arg(1), hide_port_array, flag(113), flag(132), negotiate(0),
                                               slot(0), flag(113)]),
        "port-counts-refused-negotiation": host(block(), [port_arg(1), flag(113), flag(132), negotiate(0)],
                                                host_bits=0x08),
        # The record operations called directly.
        "record-operations": host(block(), [
            record_op(0, extra=index(-2)), record_op(0, extra=index(0)), record_op(0, extra=index(4)),
            record_op(0, extra=index(5)), record_op(0, extra=index(-2147483648)), record_op(0, extra=index(1 << 30)),
            record_op(0, take_away=True, extra=index(1)),
            record_op(1, name=0), record_op(1, take_away=True, name=1),
            record_op(2, name=4), record_op(2, take_away=True, name=4), record_op(2, name=1),
            record_op(3, name=4, extra=b"\x14"), record_op(3, take_away=True, name=4, extra=b"\x08"),
            record_op(4, name=4), record_op(4, take_away=True, name=0),
        ]),
        "record-operations-no-registry": host(block(), [record_op(1), record_op(2), record_op(3, extra=b"\x01"),
                                                        record_op(4)], registry=0x80),
    }
    return seeds


def rtw_writers():
    """the writers' answers byte (bits 0-4 failing from that call, bits 5-7
    the answer), then operations: 0 pair, 1 settings, 2 work vector, 3 text."""
    KIND = {k: bytes([k]) for k in range(11)}
    KIND.update({-1: b"\xe1", 11: b"\xe2", 12: b"\xe3"})
    NULL_NAME, EMPTY_NAME, NAME = b"\x00", b"\x01", b"\x02"

    def dt(type_id, complex_=False):  # a selector below 0xC0: id = selector % 10, complex = bit 4
        return bytes([next(sel for sel in range(0xC0) if sel % 10 == type_id and bool(sel & 0x10) == complex_)])

    def count(n):  # -1 .. 5
        return bytes([n + 1])

    NOISE = b"\x07" * 12
    NULL_VALUE = b"\x00"

    def text_value(s):
        return b"\x01" + bytes([len(s)]) + s.encode()

    def data_value(raw, parts=None):
        # a valid value: choice 0x01; kinds 9 and 10 take bit 4 (no real part) and 5 (no imaginary part)
        choice = 0x01 | (parts or 0)
        return bytes([choice]) + raw

    def pair(kind, name, dtinfo=b"\x00", rows=count(1), cols=count(1), value=NULL_VALUE):
        return b"\x00" + KIND[kind] + name + dtinfo + rows + cols + NOISE + value

    def settings(items, n=None):
        body = b"".join(items)
        return b"\x01" + bytes([len(items) if n is None else n]) + body

    def setting(kind, name, dtinfo=b"\x00", items=count(1), rows=count(1), cols=count(1), number=num(0),
                value=NULL_VALUE):
        return KIND[kind] + name + dtinfo + items + rows + cols + number + value

    def workvect(pick, n, entries, rwork=0, iwork=0, pwork=1):
        out = b"\x02" + bytes([pick]) + count(n) + count(rwork) + count(iwork) + count(pwork)
        for name, width in entries:
            out += (b"\x00" if name is None else b"\x01" if name == "" else
                    b"\x02" + bytes([len(name)]) + name.encode()) + count(width)
        return out

    int32 = lambda *vs: b"".join(struct.pack("<i", v) for v in vs)
    block_settings = settings([
        setting(6, NAME, dt(6), value=data_value(int32(2))),
        setting(6, NAME, dt(6), value=data_value(int32(3))),
        setting(7, NAME, dt(6), items=count(3), value=data_value(int32(0, 1, 2))),
        setting(6, NAME, dt(6), value=data_value(int32(10))),
    ])
    ok = b"\x00"
    seeds = {
        "pair-kind-11": ok + pair(11, NAME),
        "pair-kind-minus-1": ok + pair(-1, NAME),
        "pair-kind-11-empty-name": ok + pair(11, EMPTY_NAME),
        "pair-kind-1-empty-name": ok + pair(1, EMPTY_NAME, value=text_value("x")),
        "pair-kind-0": ok + pair(0, NAME, value=text_value("abc")),
        "pair-kind-1-null-value": ok + pair(1, NAME),
        "pair-kind-2-minus-1": ok + pair(2, NAME, rows=count(-1)),
        "pair-kind-2-texts": ok + pair(2, NAME, rows=count(2), value=b"\x01\x01a\x02bc"),
        "pair-kind-5-empty-null": ok + pair(5, NAME, rows=count(0), cols=count(0)),
        "pair-kind-8-0x4": ok + pair(8, NAME, dt(6), rows=count(0), cols=count(4)),
        "pair-kind-8-3x0": ok + pair(8, NAME, dt(6), rows=count(3), cols=count(0)),
        "pair-kind-7-empty-null": ok + pair(7, NAME, dt(6), rows=count(0)),
        "pair-kind-6-null": ok + pair(6, NAME, dt(6)),
        "pair-kind-6-int32": ok + pair(6, NAME, dt(6), value=data_value(int32(42))),
        "pair-kind-3-complex": ok + pair(3, NAME, dt(0, True), value=data_value(b"\x00" * 16)),
        "pair-kind-5-2x2": ok + pair(5, NAME, rows=count(2), cols=count(2), value=data_value(b"\x00" * 32)),
        "pair-kind-9-imag-null": ok + pair(9, NAME, dt(6), rows=count(3), value=data_value(b"\x00" * 28, 0x20)),
        "pair-kind-9-imag-null-complex": ok + pair(9, NAME, dt(6, True), rows=count(3),
                                                   value=data_value(b"\x00" * 28, 0x20)),
        "pair-kind-10-complex": ok + pair(10, NAME, dt(4, True), rows=count(2), cols=count(1),
                                          value=data_value(b"\x00" * 24)),
        "pair-unknown-type": ok + pair(6, NAME, dt(9), value=data_value(b"")),
        "pair-host-answers-5": b"\x61" + pair(6, NAME, dt(6), value=data_value(int32(1))),
        "settings-none": ok + settings([], n=0),
        "settings-negative": ok + b"\x01\xf3",
        "settings-second-kind-12": ok + settings([setting(6, NAME, dt(6), value=data_value(int32(1))),
                                                  setting(12, NAME)]),
        "settings-kind-3-2.5": ok + settings([setting(3, NAME, number=num(2.5))]),
        "settings-kinds-9-10": ok + settings([setting(9, NAME, dt(6), items=count(2), value=data_value(b"\x00" * 32)),
                                              setting(10, NAME, dt(6, True), rows=count(1), cols=count(2),
                                                      value=data_value(b"\x00" * 32))]),
        "settings-block": ok + block_settings,
        "settings-block-first-pair-answers-5": b"\x62" + block_settings,
        "settings-open-refused": b"\x01" + block_settings,
        "settings-buffers-null": ok + settings([setting(7, NAME, dt(6), items=count(3))]),
        "workvect-pwork-case": ok + workvect(3, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-pwork-trailing": ok + workvect(4, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-rwork-no-names": ok + workvect(0, 0, []),
        "workvect-pwork-one": ok + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-pwork-mismatch": ok + workvect(2, 1, [("pCanTxCircBuffer", 1)], pwork=0),
        "workvect-widths-2-3": ok + workvect(1, 2, [("a", 2), ("b", 3)], iwork=5),
        "workvect-null-name": ok + workvect(2, 1, [(None, 1)]),
        "workvect-empty-name": ok + workvect(2, 1, [("", 1)]),
        "workvect-close-refused": b"\x06" + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-negative-width": ok + workvect(0, 2, [("a", -1), ("b", 1)], rwork=0),
        "pair-null-name": ok + pair(6, NULL_NAME, dt(6), value=data_value(int32(1))),
        "pair-kind-5-cols-minus-1": ok + pair(5, NAME, rows=count(2), cols=count(-1)),
        "pair-kind-4-doubles": ok + pair(4, NAME, rows=count(2), value=data_value(b"\x00" * 16)),
        "pair-kind-9-real-null": ok + pair(9, NAME, dt(6), rows=count(3), value=data_value(b"\x00" * 28, 0x10)),
        "settings-every-kind": ok + settings([
            setting(0, NAME, value=text_value("abc")),
            setting(1, NAME, value=text_value("q")),
            setting(2, NAME, items=count(2), value=b"\x01\x01a\x02bc"),
            setting(4, NAME, items=count(2), value=data_value(b"\x00" * 16)),
            setting(5, NAME, rows=count(1), cols=count(2), value=data_value(b"\x00" * 16)),
        ]),
        "settings-kind-8": ok + settings([setting(8, NAME, dt(6), rows=count(2), cols=count(2),
                                                  value=data_value(int32(1, 2, 3, 4)))]),
        "workvect-define-refused": b"\x02" + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-name-refused": b"\x03" + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-width-refused": b"\x04" + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "workvect-start-refused": b"\x05" + workvect(2, 1, [("pCanTxCircBuffer", 1)]),
        "text": ok + b"\x03\x01\x05hello",
        "text-null": ok + b"\x03\x00",
    }
    return seeds


def element_reads():
    """fuzz_element_reads: one array, then how many leading elements to read."""
    reads = bytes([16])
    seeds = {
        "double-row": array([1, 3], [1, "-0.5", "nan"]),
        "complex-column": array([2, 1], [3, "3.7", 1, 2], complex_=True),
        "logical": array([1, 2], [1, 0], LOGICAL),
        "char": array([1, 2], [65, 66], CHAR),
        "single": array([1, 2], ["0.5", "1e300"], SINGLE),
        "cell-with-handles": array([1, 2], cls=CELL, pointer=HANDLES),
        "struct-with-handles": array([1, 1], cls=STRUCT, pointer=HANDLES),
        "function-empty-with-pointer": array([1, 0], cls=FUNCTION, pointer=EMPTY_WITH_POINTER),
        "double-without-data": array([1, 2], [1, 2], null_data=True),
        "raw-int64": array([1, 2], cls=INT64, raw=struct.pack("<qq", -(1 << 62), 7)),
        "three-dimensions": array([2, 2, 2], list(range(8)), INT16),
        "sparse": sparse(3, 2, [(2, 0, 5), (0, 1, "-3.5")]),
        "sparse-logical": sparse(2, 2, [(1, 1, 1)], LOGICAL),
        "sparse-int8-forged": sparse(2, 1, [(1, 0, 3)], INT8),
        "sparse-nothing-stored": sparse(2, 3),
        "sparse-row-outside": sparse(1, 3, [(0, 0, 4), (0, 2, 6)], last_row_outside=True),
        "sparse-no-column-index": sparse(2, 2, [(0, 0, 1)], index="no-column-index"),
        "sparse-no-index": sparse(2, 2, [(0, 0, 1)], index="no-index"),
        "sparse-wrapping-to-1": sparse(WRAP_ROWS, WRAP_COLUMNS, [(0, 0, 3)]),
        "sparse-wrapping-to-2": sparse(WRAP_ROWS, "2wrap"),
        "sparse-size-max-rows": sparse("max", 2),
    }
    for integer, cls in INTEGER_CLASSES.items():
        seeds[integer] = array([1, 3], ["-2^31-1", "2^31", "-3.5"], cls)
    return {name: data + reads for name, data in seeds.items()}


def main():
    for target, make in (("entry_call", entry_call), ("host_dispatch", host_dispatch), ("rtw_writers", rtw_writers),
                         ("element_reads", element_reads)):
        directory = os.path.join(HERE, "corpus", target)
        os.makedirs(directory, exist_ok=True)
        for name in os.listdir(directory):
            if name.startswith("seed-"):
                os.remove(os.path.join(directory, name))
        for name, data in make().items():
            with open(os.path.join(directory, "seed-" + name), "wb") as f:
                f.write(data)
        print(f"{target}: {len(make())} seeds")


if __name__ == "__main__":
    main()
