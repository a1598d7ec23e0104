/* The floor of bench/compare.sh: what any converter of the job pays at least on one core. Reads
 * the job file whole, then deflates each XML part once (raw deflate, zlib level 6, as the
 * archive's entries are deflated), reading it in 256 KiB pieces and discarding the output.
 * Prints the bytes in and out.
 *
 * usage: deflate_floor JOB_JSON PART_XML...
 */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#define PIECE (256 * 1024)

static void fail(const char* what, const char* path) {
  fprintf(stderr, "deflate_floor: %s: %s\n", what, path);
  exit(1);
}

static size_t read_whole(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) fail("cannot open", path);
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) fail("cannot read", path);
  fclose(f);
  free(text);
  return (size_t)size;
}

static size_t deflate_file(const char* path, size_t* in_total) {
  static unsigned char in[PIECE], out[PIECE];
  FILE* f = fopen(path, "rb");
  if (!f) fail("cannot open", path);
  z_stream z = {0};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    fail("deflateInit2 failed", path);
  size_t out_total = 0;
  int flush;
  do {
    size_t n = fread(in, 1, sizeof in, f);
    *in_total += n;
    flush = n < sizeof in ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in;
    z.avail_in = (uInt)n;
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      out_total += sizeof out - z.avail_out;
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  fclose(f);
  return out_total;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: deflate_floor JOB_JSON PART_XML...\n");
    return 1;
  }
  size_t job = read_whole(argv[1]);
  size_t in_total = 0, out_total = 0;
  for (int i = 2; i < argc; ++i)
    out_total += deflate_file(argv[i], &in_total);
  printf("job %zu bytes; XML %zu bytes deflated to %zu\n", job, in_total, out_total);
  return 0;
}
