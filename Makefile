# Newcomer entry points: `make run` and `make test` (see README.md).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
RUN_BUILD := build-run
STANDIN_PORT ?= 8787

.PHONY: all deps build test test-host test-web test-pages test-e2e run bench clean

all: build

deps:
	@bash scripts/install-deps.sh

# The release configuration (vendor edition) that the unit tests run against.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash tests/run-all.sh

test-host: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-web: deps
	@bash tests/run-node-tests.sh tests/web

test-pages: deps
	@bash tests/run-node-tests.sh tests/pages

test-e2e: build
	@bash tests/e2e/run.sh

# Opens the window against the stand-in platform server with its demo seed;
# the AI assistants talk to the stand-in's scripted chat service.
run: deps
	@cmake -S . -B $(RUN_BUILD) -DHALVESTA_EDITION=all \
	  -DHALVESTA_SERVER=http://127.0.0.1:$(STANDIN_PORT) \
	  -DHALVESTA_AI_BASE=http://127.0.0.1:$(STANDIN_PORT)/ai >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS)
	@bash scripts/run-with-standin.sh $(STANDIN_PORT) $(RUN_BUILD)/halvesta-tools

bench: build
	@bash bench/run.sh

clean:
	rm -rf $(BUILD) $(RUN_BUILD) build-e2e-*
