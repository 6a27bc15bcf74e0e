# The two everyday commands: `make run` starts the application, `make test`
# builds and runs every test. Both install what is missing first.
PRESET ?= default
BUILD_DIR := build$(if $(filter-out default,$(PRESET)),-$(PRESET))

.PHONY: setup build run test test-native test-web test-e2e demo bench clean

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
	$(MAKE) --no-print-directory test-e2e

# Tests of the web application itself: the floors check (imports and
# stylesheets against the floors) with its own test, then the unit tests.
test-web:
	cd frontend && node tools/check-floors.mjs && node --test tools/check-floors.test.mjs && npm test

# The fake shop server's own tests, then the browser scenarios in web mode
# against it serving the web application the build made.
test-e2e: build
	cd testing && npm test && npm run e2e

# Starts the fake shop server with its demo shop and opens the application.
demo: build
	testing/demo $(BUILD_DIR)/app/kesto

bench: build
	scripts/bench $(BUILD_DIR)

clean:
	rm -rf build build-debug
