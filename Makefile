# The two commands of the README: `make run` starts zum, `make test` runs every test.
# Both first install what the build needs when it is missing (apt-get as root; otherwise
# the exact apt-get line is printed and make stops). Then `make install` (PREFIX, DESTDIR),
# `make uninstall` and `make deb`.

BUILD    ?= build
SANITIZE ?=
# WERROR=ON makes compiler warnings errors (CI sets it).
WERROR   ?=
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# make install: PREFIX/bin, PREFIX/share/zum, PREFIX/share/man, all under DESTDIR when set.
PREFIX   ?= /usr/local
DESTDIR  ?=
# make deb: the build folder and where the .deb goes; DEB_TESTS=ON builds the tests there
# too (CI's Release build is the package's build).
DEB_BUILD ?= obj-deb
DEB_OUT   ?= deb
DEB_TESTS ?= OFF
DEB_FILE   = $(DEB_OUT)/zum_$(shell dpkg-parsechangelog -S Version)_$(shell dpkg --print-architecture).deb
# One package a line: the build, the tests and the benchmarks; the station's devices (sound,
# radio, network) and the voice tests' sound makers; the public data the generators read;
# the report test's browser and PDF reader; the manual pages' checks and the Debian package.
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
  chromium poppler-utils \
  mandoc man-db \
  debhelper dpkg-dev fakeroot lintian

.PHONY: all run test deps build bench clean install uninstall deb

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

# Each bench program ends with its figures against their floors; the same lines, as rows of
# README's benchmark table, are collected in $(BUILD)/bench-table.md.
bench: build
	@: > $(BUILD)/bench-table.md
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && ZUM_BENCH_TABLE=$(BUILD)/bench-table.md "$$b"; done; \
	  echo "rows of README's benchmark table: $(BUILD)/bench-table.md"

# The programs only, then CMake's install rules; the list of what was installed stays in
# $(BUILD)/install_manifest.txt for make uninstall.
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes the files the last make install put in place (give it the same DESTDIR), then
# the folders of zum's own that are left empty.
uninstall:
	@m="$(BUILD)/install_manifest.txt"; \
	if [ ! -f "$$m" ]; then echo "$$m is missing: nothing was installed from $(BUILD)"; exit 1; fi; \
	sed 's|^|$(DESTDIR)|' "$$m" | xargs -d '\n' rm -f --; \
	for d in $$(sed -n 's|/[^/]*$$||p' "$$m" | sort -u | grep -E '/share/(zum|doc/zum)$$'); do \
	  rmdir "$(DESTDIR)$$d" 2>/dev/null || true; done; \
	echo "removed the $$(grep -c '' "$$m") files of $$m"; rm -f "$$m"

# zum_<version>_<arch>.deb in $(DEB_OUT)/, built by debhelper, then checked by lintian.
# debhelper's record of an earlier run goes first, so that every make deb builds what has
# changed since (in $(DEB_BUILD), as make does) instead of packaging the old programs.
deb: deps
	rm -rf debian/debhelper-build-stamp debian/.debhelper
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" ZUM_DEB_BUILDDIR="$(DEB_BUILD)" \
	  ZUM_DEB_OUT="$(DEB_OUT)" ZUM_DEB_TESTS="$(DEB_TESTS)" ZUM_WERROR="$(if $(WERROR),$(WERROR),OFF)" \
	  debian/rules binary
	lintian --fail-on error $(DEB_FILE)
	@echo "$(DEB_FILE)"

clean:
	rm -rf $(BUILD) build-asan build-tsan build-release $(DEB_BUILD) $(DEB_OUT)
	rm -rf debian/zum debian/zum-dbgsym debian/.debhelper debian/files debian/*.substvars debian/debhelper-build-stamp
