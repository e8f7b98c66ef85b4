#!/usr/bin/python3
"""Writes a tiny NeMo-style TDT transducer that sherpa-onnx loads like the real Parakeet model.

The encoder averages the 80 log-mel features of each frame and pools 8 frames into one
(subsampling 8, as the real model). The joiner turns that energy into logits whose argmax
is blank for quiet frames and one of three tokens for louder ones, and whose duration
logits skip 3 frames after a token. So speech gives deterministic words and silence none.

Usage: make_tiny_tdt_model.py OUT_DIR [--no-metadata]
  --no-metadata  leaves out the encoder's metadata, as in a damaged download
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
TOKENS = ["\u2581la", "\u2581do", "\u2581mi"]  # <blk> is appended last
DURATIONS = [0, 1, 2, 3, 4]
# Energy thresholds (mean log-mel) where the winning token changes: blank below T1.
T1, T2, T3 = -11.0, -9.5, -8.0


def save(graph, path, meta=None):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="larkspool-tests")
    model.ir_version = 7
    for k, v in (meta or {}).items():
        entry = model.metadata_props.add()
        entry.key = k
        entry.value = str(v)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def encoder(path, with_metadata=True):
    x = helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, ["N", 80, "T"])
    n = helper.make_tensor_value_info("length", TensorProto.INT64, ["N"])
    y = helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["N", 1, "U"])
    m = helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, ["N"])
    eight = numpy_helper.from_array(np.array([8], dtype=np.int64), "eight")
    nodes = [
        helper.make_node("ReduceMean", ["audio_signal"], ["energy"], axes=[1], keepdims=1),
        helper.make_node("AveragePool", ["energy"], ["outputs"], kernel_shape=[8], strides=[8]),
        helper.make_node("Div", ["length", "eight"], ["encoded_lengths"]),
    ]
    graph = helper.make_graph(nodes, "encoder", [x, n], [y, m], initializer=[eight])
    save(graph, path, None if not with_metadata else {
        "vocab_size": len(TOKENS),
        "subsampling_factor": 8,
        "normalize_type": "NA",
        "pred_rnn_layers": 1,
        "pred_hidden": 1,
        "feat_dim": 80,
        "url": "https://example.invalid/tiny-tdt",
        "model_type": "EncDecRNNTBPEModel",
    })


def decoder(path):
    t = helper.make_tensor_value_info("targets", TensorProto.INT32, ["N", 1])
    tl = helper.make_tensor_value_info("target_length", TensorProto.INT32, ["N"])
    s1 = helper.make_tensor_value_info("states.1", TensorProto.FLOAT, [1, "N", 1])
    s2 = helper.make_tensor_value_info("onnx::Slice_3", TensorProto.FLOAT, [1, "N", 1])
    out = helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["N", 1, 1])
    outl = helper.make_tensor_value_info("prednet_lengths", TensorProto.INT32, ["N"])
    o1 = helper.make_tensor_value_info("states", TensorProto.FLOAT, [1, "N", 1])
    o2 = helper.make_tensor_value_info("162", TensorProto.FLOAT, [1, "N", 1])
    nodes = [
        helper.make_node("Cast", ["targets"], ["tf"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["tf", "axis2"], ["outputs"]),
        helper.make_node("Identity", ["target_length"], ["prednet_lengths"]),
        helper.make_node("Identity", ["states.1"], ["states"]),
        helper.make_node("Identity", ["onnx::Slice_3"], ["162"]),
    ]
    axis2 = numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2")
    graph = helper.make_graph(nodes, "decoder", [t, tl, s1, s2], [out, outl, o1, o2],
                              initializer=[axis2])
    save(graph, path)


def joiner(path):
    v = len(TOKENS) + 1
    width = v + len(DURATIONS)
    enc = helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, ["N", 1, 1])
    dec = helper.make_tensor_value_info("decoder_outputs", TensorProto.FLOAT, ["N", 1, 1])
    out = helper.make_tensor_value_info("outputs", TensorProto.FLOAT, [1, 1, 1, width])
    # logit_k = slope_k * e + bias_k: the upper envelope of these lines picks one token per
    # energy band (blank = the flat line 0, below T1).
    slope = np.zeros(width, dtype=np.float32)
    bias = np.zeros(width, dtype=np.float32)
    slope[0], bias[0] = 1.0, -T1
    slope[1], bias[1] = 2.0, -T1 - T2
    slope[2], bias[2] = 3.0, -T1 - T2 - T3
    slope[v - 1], bias[v - 1] = 0.0, 0.0  # blank
    # Durations: 1 frame on quiet frames, 3 after a token.
    d = v
    bias[d:] = -100.0
    slope[d + 1], bias[d + 1] = 0.0, 0.0
    slope[d + 3], bias[d + 3] = 1.0, -T1
    nodes = [
        helper.make_node("Reshape", ["encoder_outputs", "shape"], ["e"]),
        helper.make_node("Mul", ["e", "slope"], ["se"]),
        helper.make_node("Add", ["se", "bias"], ["raw"]),
        helper.make_node("Reshape", ["decoder_outputs", "shape"], ["dv"]),
        helper.make_node("Mul", ["dv", "zero"], ["dz"]),
        helper.make_node("Add", ["raw", "dz"], ["outputs"]),
    ]
    inits = [
        numpy_helper.from_array(np.array([1, 1, 1, 1], dtype=np.int64), "shape"),
        numpy_helper.from_array(slope.reshape(1, 1, 1, width), "slope"),
        numpy_helper.from_array(bias.reshape(1, 1, 1, width), "bias"),
        numpy_helper.from_array(np.zeros((1, 1, 1, 1), dtype=np.float32), "zero"),
    ]
    graph = helper.make_graph(nodes, "joiner", [enc, dec], [out], initializer=inits)
    save(graph, path)


def main():
    args = sys.argv[1:]
    with_metadata = "--no-metadata" not in args
    args = [a for a in args if a != "--no-metadata"]
    if len(args) != 1:
        sys.exit("usage: make_tiny_tdt_model.py OUT_DIR [--no-metadata]")
    out = args[0]
    os.makedirs(out, exist_ok=True)
    encoder(os.path.join(out, "encoder.int8.onnx"), with_metadata)
    decoder(os.path.join(out, "decoder.int8.onnx"))
    joiner(os.path.join(out, "joiner.int8.onnx"))
    with open(os.path.join(out, "tokens.txt"), "w", encoding="utf-8") as f:
        for i, t in enumerate(TOKENS + ["<blk>"]):
            f.write(f"{t} {i}\n")


if __name__ == "__main__":
    main()
