/* render_wav: renders a module into a 44,100 Hz 16-bit stereo WAV file with
 * libminimod, with the library's defaults (those of the minimod program).
 * Without SECONDS the song plays once, to where it comes back to a row it has
 * played: the file holds what `minimod render MODULE -o OUT.wav` writes. With
 * SECONDS the song repeats for as long as asked, as with `--seconds SECONDS`.
 *
 *     render_wav MODULE OUT.wav [SECONDS]
 */
#include <minimod/minimod.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put_le(unsigned char* at, unsigned long value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: render_wav MODULE OUT.wav [SECONDS]\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 2;
  }
  static unsigned char image[16 << 20];
  const size_t size = fread(image, 1, sizeof image, in);
  fclose(in);

  char why[256];
  minimod* m = minimod_open(image, size, 44100, why, sizeof why);
  if (!m) {
    fprintf(stderr, "%s: %s\n", argv[1], why);
    return 2;
  }
  /* The whole song: its length in frames, exactly, is known only at its end,
   * so the header's sizes are written again then. */
  unsigned long frames = (unsigned long)-1;
  if (argc == 4) {
    minimod_set_param(m, MINIMOD_PARAM_REPEAT_COUNT, -1);
    frames = (unsigned long)(atof(argv[3]) * 44100);
  }
  unsigned long data_bytes = argc == 4 ? frames * 4 : 0;

  unsigned char header[44] = "RIFF....WAVEfmt ";
  put_le(header + 4, 36 + data_bytes, 4);
  put_le(header + 16, 16, 4);
  put_le(header + 20, 1, 2); /* PCM */
  put_le(header + 22, 2, 2);
  put_le(header + 24, 44100, 4);
  put_le(header + 28, 44100 * 4, 4);
  put_le(header + 32, 4, 2);
  put_le(header + 34, 16, 2);
  memcpy(header + 36, "data", 4);
  put_le(header + 40, data_bytes, 4);

  FILE* out = fopen(argv[2], "wb");
  if (!out || fwrite(header, 1, sizeof header, out) != sizeof header) {
    perror(argv[2]);
    return 1;
  }
  int16_t block[2 * 4096];
  unsigned char bytes[4 * 4096];
  unsigned long done = 0;
  while (done < frames) {
    const size_t want = frames - done < 4096 ? (size_t)(frames - done) : 4096;
    const size_t got = minimod_render(m, block, want);
    for (size_t i = 0; i < 2 * got; ++i) put_le(bytes + 2 * i, (unsigned long)(uint16_t)block[i], 2);
    if (got == 0 || fwrite(bytes, 4, got, out) != got) break;
    done += got;
  }
  minimod_close(m);
  if (argc == 3) {
    put_le(header + 4, 36 + done * 4, 4);
    put_le(header + 40, done * 4, 4);
    if (fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header) {
      perror(argv[2]);
      fclose(out);
      return 1;
    }
  }
  return fclose(out) == 0 ? 0 : 1;
}
