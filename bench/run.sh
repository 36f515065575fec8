#!/bin/sh
# Placeholder until the benchmarks exist.
echo "bench: no benchmarks are built yet"
