# make run: set up, build and start TESK on the emulated USB board
# (VQCEMULATE=usb; give another value, or VQCEMULATE= for the fallback).
# make test: set up, build and run every test.
BUILD ?= build
JOBS ?= 2

.PHONY: all setup configure build run test clean

all: build

setup:
	@sh tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what it starts: a newcomer need not wait for the tests to compile.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tesk
	@VQCEMULATE=$${VQCEMULATE-usb} $(BUILD)/tesk

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD)
