/* libminimod: a player of ProTracker-family modules (4 to 32 channels, 15 or
 * 31 samples), as a C interface. C99 and C++; no other dependency.
 *
 *     #include <minimod/minimod.h>
 *
 *     char why[256];
 *     minimod *m = minimod_open(data, size, 44100, why, sizeof why);
 *     if (!m) { fprintf(stderr, "not a module: %s\n", why); return 1; }
 *     int16_t frames[2 * 1024];
 *     size_t n;
 *     while ((n = minimod_render(m, frames, 1024)) > 0) write_out(frames, n);
 *     minimod_close(m);
 *
 * The defaults are those of the `minimod` program, for listening:
 * ProTracker 2.3's replay rules, forgiving loading (a few trailing bytes or a
 * short last sample are passed over), the A1200's output (band-limited steps,
 * its filters, the LED filter the song switches), 20% stereo separation and
 * +7 dB; the song is played once from its first order. With the same settings
 * minimod_render gives the bytes that `minimod render` writes after its WAV
 * header. The bytes of the player's plain route (`minimod render
 * --interpolation none --amiga off --stereo 100 --gain 0`) come from
 * MINIMOD_PARAM_AMIGA_MODEL = MINIMOD_AMIGA_OFF, MINIMOD_PARAM_INTERPOLATION =
 * MINIMOD_INTERPOLATION_NONE, MINIMOD_PARAM_STEREO_SEPARATION = 100 and
 * MINIMOD_PARAM_GAIN_MILLIBEL = 0.
 *
 * Threads: a handle is not thread-safe. Use each handle from one thread at a
 * time (or serialise every call on it yourself); different handles share
 * nothing and may be used on different threads at once. The functions that
 * take no handle may be called from any thread at any time.
 *
 * Memory: minimod_open copies what it needs from the caller's bytes; the
 * library keeps no pointer to them. Strings returned by the library belong to
 * it: those of a handle stay valid until minimod_close, the others forever.
 * No function calls abort() or exit(), and none throws: any bytes given to
 * minimod_open give a handle or NULL with a reason, never a crash.
 *
 * Positions: orders (positions in the song's order list) and rows count from
 * 0, samples from 1. Times are in seconds of output at the handle's rate.
 */
#ifndef MINIMOD_MINIMOD_H
#define MINIMOD_MINIMOD_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define MINIMOD_API
#elif defined(__GNUC__)
#define MINIMOD_API __attribute__((visibility("default")))
#else
#define MINIMOD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header. minimod_version() gives the library's. */
#define MINIMOD_VERSION_MAJOR 0
#define MINIMOD_VERSION_MINOR 1
#define MINIMOD_VERSION_PATCH 0
#define MINIMOD_VERSION_NUMBER (MINIMOD_VERSION_MAJOR * 10000 + MINIMOD_VERSION_MINOR * 100 + MINIMOD_VERSION_PATCH)

/* The output rates a handle may have, in Hz. */
#define MINIMOD_MIN_SAMPLE_RATE 102
#define MINIMOD_MAX_SAMPLE_RATE 6710886

/* The range of MINIMOD_PARAM_GAIN_MILLIBEL: -60 dB to +24 dB. */
#define MINIMOD_MIN_GAIN_MILLIBEL (-6000)
#define MINIMOD_MAX_GAIN_MILLIBEL 2400
/* The range of MINIMOD_PARAM_GAIN_FACTOR (the factors of -60 dB and +24 dB),
 * and its factor that leaves the mix as it is. */
#define MINIMOD_MIN_GAIN_FACTOR 66
#define MINIMOD_MAX_GAIN_FACTOR 1038676
#define MINIMOD_UNITY_GAIN_FACTOR 65536

/* What the functions that return an int answer. */
enum {
  MINIMOD_OK = 0,
  MINIMOD_ERROR_ARGUMENT = -1,    /* a NULL handle or pointer, or an unknown parameter */
  MINIMOD_ERROR_RANGE = -2,       /* a value outside its documented range; nothing changed */
  MINIMOD_ERROR_UNSUPPORTED = -3, /* a valid request this version cannot carry out; nothing changed */
  MINIMOD_ERROR_MEMORY = -4       /* out of memory; nothing changed */
};

/* Flags of minimod_open_ex. */
enum {
  /* Load as the intro the player comes from does: its signatures only and the
   * exact layout (no trailing bytes, no missing sample data). */
  MINIMOD_OPEN_STRICT = 1,
  /* Output one channel instead of two (for minimod_render_raw). */
  MINIMOD_OPEN_MONO = 2,
  /* Output unsigned 8-bit samples instead of signed 16-bit (for minimod_render_raw). */
  MINIMOD_OPEN_8BIT = 4
};

/* Values of MINIMOD_PARAM_INTERPOLATION: how the output is resampled
 * between a sample's values while MINIMOD_PARAM_AMIGA_MODEL is
 * MINIMOD_AMIGA_OFF (an Amiga model has its own band-limited steps). */
enum {
  MINIMOD_INTERPOLATION_NONE = 0,   /* the value at or below the position: the fastest, bright and aliased */
  MINIMOD_INTERPOLATION_LINEAR = 1, /* a straight line between the two neighbouring values */
  MINIMOD_INTERPOLATION_CUBIC = 2   /* Catmull-Rom through four values (the default) */
};

/* Values of MINIMOD_PARAM_AMIGA_MODEL: whose output is emulated. */
enum {
  MINIMOD_AMIGA_OFF = 0,     /* none: MINIMOD_PARAM_INTERPOLATION resamples */
  MINIMOD_AMIGA_A500 = 500,  /* band-limited steps, the 4.4 kHz low-pass, the LED filter, the high-pass */
  MINIMOD_AMIGA_A1200 = 1200 /* the same with the A1200's 34 kHz low-pass (the default) */
};

/* Settings with an integer value (minimod_set_param, minimod_get_param). The
 * sound settings (gain, stereo separation, interpolation, Amiga model) take
 * effect from the next block of 8192 frames the library renders (a render
 * call of two or more whole blocks, 16384 frames and up, has the block after
 * them rendered too, whatever the threads: after it, from the block after
 * that one). A seek
 * renders the song up to its target with the settings in force when it is
 * called, so it gives what an uninterrupted render with those settings gives. */
typedef enum minimod_param {
  /* How many more times the song plays after its first pass: 0 (the default)
   * plays it once, -1 repeats it without end, up to 2147483647. Each repeat
   * plays again from the row the song goes back to. A song that does not
   * come back to a played row within an hour (minimod_song_ends 0) ends
   * there whatever the count, except -1. */
  MINIMOD_PARAM_REPEAT_COUNT = 1,
  /* Output gain in millibels (hundredths of a decibel),
   * MINIMOD_MIN_GAIN_MILLIBEL..MINIMOD_MAX_GAIN_MILLIBEL, default 700 (+7 dB,
   * a four-channel song about as loud as other players make it). The mix
   * divides each channel by the song's channel count (all of them at full
   * volume reach full scale), so without gain most songs sound quiet; what
   * goes past full scale is clipped. The same factor as `minimod --gain`
   * with value / 100 decibels. */
  MINIMOD_PARAM_GAIN_MILLIBEL = 2,
  /* Stereo separation in percent, 0 (mono) ..100 (the Amiga's hard left and
   * right, as the song pans its channels); default 20. */
  MINIMOD_PARAM_STEREO_SEPARATION = 3,
  /* A MINIMOD_INTERPOLATION_ value; default MINIMOD_INTERPOLATION_CUBIC. Heard
   * only with MINIMOD_PARAM_AMIGA_MODEL = MINIMOD_AMIGA_OFF. Other values:
   * MINIMOD_ERROR_RANGE. */
  MINIMOD_PARAM_INTERPOLATION = 4,
  /* A MINIMOD_AMIGA_ value; default MINIMOD_AMIGA_A1200. Other values:
   * MINIMOD_ERROR_RANGE. */
  MINIMOD_PARAM_AMIGA_MODEL = 5,
  /* The order position the song starts at (for songs that hold several
   * tunes), 0 (the default) ..minimod_orders - 1, at most 127. Setting it
   * moves the output there and measures the song from there: duration,
   * positions, seeks and the song's end all count from that order. */
  MINIMOD_PARAM_START_ORDER = 6,
  /* The output gain of MINIMOD_PARAM_GAIN_MILLIBEL as the mixer takes it, a
   * linear factor in 65536ths (MINIMOD_UNITY_GAIN_FACTOR leaves the mix as it
   * is), MINIMOD_MIN_GAIN_FACTOR..MINIMOD_MAX_GAIN_FACTOR; default 146717
   * (+7 dB). One setting, two units: setting either sets both, and
   * MINIMOD_PARAM_GAIN_MILLIBEL then reads the nearest millibel. For a gain
   * finer than 0.01 dB: `minimod --gain DB` sets the factor
   * round(65536 x 10^(DB / 20)). */
  MINIMOD_PARAM_GAIN_FACTOR = 7,
  /* Threads a render uses: 0 (the default) renders on the caller's thread
   * alone; 1 adds a second thread, started on first use and ended by
   * minimod_close, that finishes each block of 8192 frames while the next is
   * mixed, where minimod_render_raw is asked for two or more whole blocks in
   * one call (16-bit stereo handles, where a block's finish is more than its
   * conversion to 16 bits: the Amiga model, an interpolation or a gain other
   * than 0 dB; the others render as with 0). A job the second thread has not
   * taken up when the caller needs it is done on the caller's thread. The
   * same bytes either way. When the call returns, the second thread may still
   * be finishing the block rendered after the caller's (in the handle's own
   * memory, see the sound settings above): the next call on the handle mixes
   * beside it, and every call that needs it waits for it first. Builds
   * without threads (WebAssembly without pthreads) take 1 and render as with
   * 0. Other values: MINIMOD_ERROR_RANGE. */
  MINIMOD_PARAM_RENDER_THREADS = 8
} minimod_param;

/* One loaded song, its replay state and its settings. Opaque. */
typedef struct minimod minimod;

/* A sample's parameters as loaded (minimod_get_sample_info). Lengths in
 * sample frames, after the loader's fix-ups. */
typedef struct minimod_sample_info {
  int length;      /* 0..131070 */
  int loop_start;  /* 0..131070 */
  int loop_length; /* 0..131070 */
  int loop_end;    /* loop_start + loop_length after the fix-ups */
  int looped;      /* 1 when the sample loops (a loop longer than 2 frames), else 0 */
  int finetune;    /* -8..7 */
  int volume;      /* the file's volume byte, 0..255 (64 is full level) */
} minimod_sample_info;

/* --- Version and errors (any thread) --- */

/* The library's version as MAJOR * 10000 + MINOR * 100 + PATCH. */
MINIMOD_API int minimod_version(void);
/* The library's version as "MAJOR.MINOR.PATCH". */
MINIMOD_API const char* minimod_version_string(void);
/* A short English text for a MINIMOD_ value ("unknown error" for others). */
MINIMOD_API const char* minimod_error_string(int error);
/* The names minimod_set_replay knows, for index 0, 1, ...; NULL past the last. */
MINIMOD_API const char* minimod_replay_name(int index);

/* --- Opening and closing --- */

/* Loads a module image of `size` bytes at `data` for output at `sample_rate`
 * Hz (MINIMOD_MIN_SAMPLE_RATE..MINIMOD_MAX_SAMPLE_RATE) and places the song
 * at its start. Returns a new handle, or NULL when the bytes are not a module
 * the library plays, the rate is out of range, `data` is NULL or memory runs
 * out; then, when `error` is not NULL and `error_size` > 0, a one-line reason
 * (cut to `error_size` - 1 bytes, always terminated) is written there. On
 * success `error` is set to "". The bytes are copied: the caller may free
 * them at once. Any bytes at all are safe to pass. */
MINIMOD_API minimod* minimod_open(const void* data, size_t size, int sample_rate, char* error, size_t error_size);
/* minimod_open with MINIMOD_OPEN_ flags (0 for none: then the same). Unknown
 * flag bits are refused with a reason. A handle opened with MINIMOD_OPEN_MONO
 * or MINIMOD_OPEN_8BIT renders through minimod_render_raw only. */
MINIMOD_API minimod* minimod_open_ex(const void* data, size_t size, int sample_rate, unsigned flags, char* error,
                                     size_t error_size);
/* Frees the handle and everything it owns. NULL is allowed (nothing happens). */
MINIMOD_API void minimod_close(minimod* m);

/* --- Rendering --- */

/* Writes up to `frame_count` frames of interleaved stereo (left, right),
 * signed 16-bit in native byte order, to `frames` (room for 2 x frame_count
 * values) and returns how many it wrote. Fewer than asked only at the song's
 * end (after the repeats MINIMOD_PARAM_REPEAT_COUNT asks for), then 0 on
 * every later call until a seek. 0 for a NULL handle or `frames`, and for a
 * handle opened with MINIMOD_OPEN_MONO or MINIMOD_OPEN_8BIT. */
MINIMOD_API size_t minimod_render(minimod* m, int16_t* frames, size_t frame_count);

/* Writes up to `frame_count` frames in the handle's output format, as a WAV
 * file holds them: signed 16-bit little-endian or unsigned 8-bit (128 is
 * silence), stereo interleaved or mono; `buffer` has room for frame_count x
 * minimod_frame_bytes bytes. Otherwise as minimod_render: these are the bytes
 * `minimod render` writes with the same options. */
MINIMOD_API size_t minimod_render_raw(minimod* m, void* buffer, size_t frame_count);
/* Bytes per frame of minimod_render_raw: 1, 2 or 4. 0 for NULL. */
MINIMOD_API int minimod_frame_bytes(const minimod* m);

/* --- Song information (valid for the handle's life) --- */

/* The output rate the handle was opened with, in Hz. 0 for NULL. */
MINIMOD_API int minimod_sample_rate(const minimod* m);
/* The length of one pass through the song in seconds: from its start (the
 * start order) until it first comes back to a row it has played (pattern loops included); a song
 * that does not within an hour is cut after the tick that passes the hour
 * (see minimod_song_ends). Under the current replay rules. 0 for NULL. */
MINIMOD_API double minimod_duration(const minimod* m);
/* The song's title, as UTF-8 (the file's 8-bit text read as Latin-1), at most
 * 20 characters; "" when untitled or for NULL. */
MINIMOD_API const char* minimod_title(const minimod* m);
/* The file's format, as "ProTracker M.K., 4 channels". "" for NULL. */
MINIMOD_API const char* minimod_format(const minimod* m);
/* The tracker family that made the file, as players name it: "ProTracker",
 * "Ultimate Soundtracker", "Soundtracker", "NoiseTracker", "Startrekker",
 * "Mod's Grave", "FastTracker", "TakeTracker", "Octalyser", "Digital Tracker",
 * "His Master's Noise" or "NoiseRunner" (a strict load: "ProTracker"). "" for NULL. */
MINIMOD_API const char* minimod_tracker(const minimod* m);
/* Channels (4..32), samples (15 or 31), stored patterns (0..128) and the
 * song's length byte (0..255; the order list holds 128 entries, and the
 * replay reads no cells at orders 128 and above). 0 for NULL. */
MINIMOD_API int minimod_channels(const minimod* m);
MINIMOD_API int minimod_samples(const minimod* m);
MINIMOD_API int minimod_patterns(const minimod* m);
MINIMOD_API int minimod_orders(const minimod* m);
/* The name of sample `sample` (1..minimod_samples), UTF-8 as the title, at
 * most 22 characters; NULL outside the range or for NULL. */
MINIMOD_API const char* minimod_sample_name(const minimod* m, int sample);
/* Fills *info for sample `sample` (1..minimod_samples). MINIMOD_OK, or
 * MINIMOD_ERROR_ARGUMENT (NULL) or MINIMOD_ERROR_RANGE (nothing written). */
MINIMOD_API int minimod_get_sample_info(const minimod* m, int sample, minimod_sample_info* info);
/* The pattern at order `order` (0..minimod_orders - 1, at most 127), 0..255;
 * -1 outside or for NULL. */
MINIMOD_API int minimod_order_pattern(const minimod* m, int order);
/* The file's restart position byte (0..minimod_orders); -1 for NULL. */
MINIMOD_API int minimod_restart_order(const minimod* m);
/* Channel `channel`'s (1..minimod_channels) panning at the song's start:
 * 0 (left) or 255 (right); -1 outside or for NULL. */
MINIMOD_API int minimod_channel_panning(const minimod* m, int channel);
/* The four signature bytes of a 31-sample file (as UTF-8, as the title),
 * "" for a 15-sample file or NULL. */
MINIMOD_API const char* minimod_signature(const minimod* m);
/* What a forgiving load passed over, one line each ("12 trailing bytes
 * ignored"), for index 0, 1, ...; NULL past the last. */
MINIMOD_API const char* minimod_warning(const minimod* m, int index);
/* 1 when the song comes back to a row it has played within its first hour
 * (minimod_duration is then exact), 0 when it was cut there or for NULL. */
MINIMOD_API int minimod_song_ends(const minimod* m);
/* How many frames minimod_render writes from the start order until it
 * returns 0: one pass (minimod_duration, counted in frames at the handle's
 * rate) and the repeats MINIMOD_PARAM_REPEAT_COUNT asks for, wherever the
 * output is now; so a program can write a file's length before its sound.
 * It follows the replay rules, the start order and the repeat count as they
 * change. 0..INT64_MAX; -1 when the output has no end (a repeat count of -1,
 * or more frames than INT64_MAX); 0 for NULL. Reads the handle alone (the
 * thread rule above applies) and renders nothing. */
MINIMOD_API int64_t minimod_total_frames(const minimod* m);

/* --- Position and seeking --- */

/* Where the output is: the order and row sounding at the next frame
 * minimod_render writes, and the time into the song in seconds. After the
 * song's end has been passed in a repeat, these start over from where the
 * song goes back to. -1 (order, row) or 0 (seconds) for NULL. */
MINIMOD_API int minimod_position_order(const minimod* m);
MINIMOD_API int minimod_position_row(const minimod* m);
MINIMOD_API double minimod_position_seconds(const minimod* m);
/* Moves the output to `seconds` after the start order (0..minimod_duration; larger
 * values go to the end) and returns the time reached. Exact: what is rendered
 * afterwards is what an uninterrupted render gives from there on. The repeat
 * count starts over. Costs rendering the song up to that point. -1 for NULL
 * or a negative or NaN time (nothing changed). */
MINIMOD_API double minimod_seek_seconds(minimod* m, double seconds);
/* Moves the output to where row `row` (0..63) of order `order`
 * (0..minimod_orders - 1) first plays after the start order, exactly as
 * minimod_seek_seconds does. MINIMOD_ERROR_RANGE when the song never plays
 * that row in its first pass (it jumps over it), or for values out of range. */
MINIMOD_API int minimod_seek_order(minimod* m, int order, int row);

/* --- Replay rules and settings --- */

/* Chooses the replay rules by name: "auto" (the default: the rules of the
 * tracker that made the file), "protracker" (ProTracker 2.3), "ultimate"
 * (Ultimate Soundtracker), "soundtracker" (the later Soundtrackers),
 * "octalyser", "digitaltracker" or "intro" (the rules of the intro the player
 * comes from; its music is composed for them); see minimod_replay_name. Moves the output back
 * to the song's start (timings change with the rules). MINIMOD_ERROR_UNSUPPORTED
 * for a name this version does not know; MINIMOD_ERROR_ARGUMENT for NULL. */
MINIMOD_API int minimod_set_replay(minimod* m, const char* name);
/* The current replay rules' name; "" for NULL. */
MINIMOD_API const char* minimod_replay(const minimod* m);
/* Sets a minimod_param to `value`. MINIMOD_OK, or MINIMOD_ERROR_ARGUMENT (NULL,
 * unknown parameter), MINIMOD_ERROR_RANGE (outside the parameter's range) or
 * MINIMOD_ERROR_MEMORY (MINIMOD_PARAM_START_ORDER measures the song again);
 * on an error nothing changes. */
MINIMOD_API int minimod_set_param(minimod* m, minimod_param param, int value);
/* Reads a minimod_param into *value. MINIMOD_OK or MINIMOD_ERROR_ARGUMENT. */
MINIMOD_API int minimod_get_param(const minimod* m, minimod_param param, int* value);

#ifdef __cplusplus
}
#endif

#endif /* MINIMOD_MINIMOD_H */
