# The two everyday commands: `make run` starts the application, `make test`
# builds and runs every test. Both install what is missing first.
PRESET ?= default
BUILD_DIR := build$(if $(filter-out default,$(PRESET)),-$(PRESET))

.PHONY: setup build run test test-native test-web bench clean

setup:
	@scripts/setup

build: setup
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/app/kesto

test: build
	ctest --preset $(PRESET)
	$(MAKE) --no-print-directory test-web

# Tests of the web application itself (unit tests; browser tests join later).
test-web:
	cd frontend && npm test

bench: build
	scripts/bench $(BUILD_DIR)

clean:
	rm -rf build build-debug
