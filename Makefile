# The two commands of the README: `make run` starts zum, `make test` runs every test.
# Both first install what the build needs when it is missing (apt-get as root; otherwise
# the exact apt-get line is printed and make stops).

BUILD    ?= build
SANITIZE ?=
# WERROR=ON makes compiler warnings errors (CI sets it).
WERROR   ?=
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# One package a line: the build, the tests and the benchmarks; the station's devices (sound,
# radio, network) and the voice tests' sound makers; the public data the generators read;
# the report test's browser and PDF reader.
PACKAGES := \
  cmake g++ make pkg-config \
  libncurses-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  tmux \
  libasound2-dev \
  libsndfile1-dev libsamplerate0-dev sox espeak-ng \
  libhamlib-dev libhamlib-utils \
  libnats-dev nats-server \
  hamradio-files \
  chromium poppler-utils

.PHONY: all run test deps build bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing || exit 1; \
	  else \
	    echo "zum needs these packages; install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DZUM_SANITIZE=$(SANITIZE) $(if $(WERROR),-DZUM_WERROR=$(WERROR))

build: deps $(BUILD)/CMakeCache.txt
	$(if $(WERROR),@cmake -S . -B $(BUILD) -DZUM_WERROR=$(WERROR) >/dev/null)
	cmake --build $(BUILD) -j $(JOBS)

# The run folder holds the files zum ships with; files already there (an edited zum.cfg,
# the logs) are kept.
run: build
	@mkdir -p run
	@for f in data/*; do \
	  [ -f "$$f" ] || continue; \
	  b=$$(basename "$$f"); \
	  case "$$b" in *.md|*LICENSE*|*NOTICE*) continue;; esac; \
	  [ -e "run/$$b" ] || cp "$$f" "run/$$b"; \
	done
	@# 0 (Esc at the log-name prompt) and 1 (quit) are zum's normal ends; any other code fails.
	@cd run && { ../$(BUILD)/zum $(ARGS); rc=$$?; [ $$rc -le 1 ] || exit $$rc; }

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-release
