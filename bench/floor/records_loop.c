/* The floor of the converters: a plain C loop that reads a log's 35-byte QSO records (and
 * its .frq side file) in large blocks with stdio and writes one formatted Cabrillo QSO line
 * per record with fprintf, with nothing else (no country file, no score, no checks).
 * Whatever a converter does beyond reading and formatting its records is measured against it.
 *
 *   records_loop LOG.bin LOG.frq OUT [MYCALL]
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static const int kBandEdge[6] = {1800, 3500, 7000, 14000, 21000, 28000};

/* A fixed field of `n` bytes up to its first blank (after `skip` leading blanks are passed
 * over), unprintable bytes as "?". */
static void word(char* out, const unsigned char* p, int n, int skip) {
  int k = 0;
  while (skip && k < n && p[k] == ' ') ++k;
  int o = 0;
  for (; k < n && p[k] != ' '; ++k) out[o++] = (p[k] > 0x20 && p[k] < 0x7f) ? (char)p[k] : '?';
  out[o] = 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: records_loop LOG.bin LOG.frq OUT [MYCALL]\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  FILE* frq = fopen(argv[2], "rb");
  FILE* out = fopen(argv[3], "wb");
  const char* my = argc > 4 ? argv[4] : "JR1ZZZ";
  if (!in || !out) return 1;
  static unsigned char rec[35 * 4096];
  static unsigned char fr[4 * 4096];
  size_t n;
  long count = 0;
  while ((n = fread(rec, 35, 4096, in)) > 0) {
    size_t nf = frq ? fread(fr, 4, n, frq) : 0;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* r = rec + 35 * i;
      int month = r[0], day = r[1];
      int time = (int16_t)(r[2] | r[3] << 8);
      int band = r[19], mode = r[20];
      unsigned serial = (unsigned)(r[28] | r[29] << 8);
      uint32_t f = i < nf ? (uint32_t)(fr[4 * i] | fr[4 * i + 1] << 8 | fr[4 * i + 2] << 16 | (uint32_t)fr[4 * i + 3] << 24) : 0;
      int khz = f ? (int)(f / 10) : (band < 6 ? kBandEdge[band] : 0);
      char call[11], rcvd[5];
      word(call, r + 4, 10, 0);
      word(rcvd, r + 15, 4, 1);
      int phone = mode == 0 || mode == 2;
      fprintf(out, "QSO: %5d %s 2024-%02d-%02d %04d %-13s %3s %03u    %-13s %3s %s\r\n", khz, phone ? "PH" : "CW", month, day,
              time, my, phone ? "59" : "599", serial, call[0] ? call : "?", phone ? "59" : "599", rcvd[0] ? rcvd : "0");
      ++count;
    }
  }
  fclose(out);
  fclose(in);
  if (frq) fclose(frq);
  printf("%ld records\n", count);
  return 0;
}
