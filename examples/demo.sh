#!/bin/sh
# Placeholder until the catalogue builder exists.
echo "demo: tallydex is not built yet"
