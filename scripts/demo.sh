#!/bin/bash
echo "demo: not yet assembled"
