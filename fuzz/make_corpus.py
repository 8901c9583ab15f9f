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


def array(dims, values=(), cls=DOUBLE, complex_=False, raw=None, null_data=False):
    shape = len(dims) | (4 if complex_ else 0) | (0x40 if raw is not None else 0) | (0x38 if null_data else 0)
    out = bytes([cls, shape]) + bytes(dims)
    if raw is not None:
        return out + raw
    return out + b"".join(num(v) for v in values)


def scalar(value, cls=DOUBLE):
    return array([1, 1], [value], cls)


EMPTY = array([])


def int32_row(values):
    return array([1, len(values)], cls=INT32, raw=b"".join(struct.pack("<i", v) for v in values))


# --- Targets --------------------------------------------------------------------

def entry_call():
    """head (bits 0-1 nlhs, bit 2 exception exit, bit 3 host name from bytes),
    nrhs, [host name], the host block's TxMode, then the arguments; before the
    second argument a byte whose bit 0 makes it the host's registration argument."""
    def call(args, nlhs=1, registration=None, name=None, exception=False, tx="3"):
        head = nlhs | (4 if exception else 0) | (8 if name is not None else 0)
        out = bytes([head, len(args) + (1 if registration is not None else 0)])
        if name is not None:
            assert len(name) % 2 == 0
            out += bytes([len(name) // 2]) + name.encode()
        out += num(tx)
        for i, arg in enumerate(args if registration is None else args[:1] + [None] + args[1:]):
            if i == 1:
                if arg is None:
                    out += bytes([1, registration])
                    continue
                out += bytes([0])
            out += arg
        return out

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
        "text": ok + b"\x03\x01\x05hello",
        "text-null": ok + b"\x03\x00",
    }
    return seeds


def main():
    for target, make in (("entry_call", entry_call), ("host_dispatch", host_dispatch), ("rtw_writers", rtw_writers)):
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
