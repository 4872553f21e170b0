// The program's audio output: the sound device, or with --record-audio the readback driver whose
// mix goes to a file one tic at a time.
#pragma once

struct platform_window;

// At start-up: with --record-audio opens the record file and the readback driver (88320 Hz, 690
// sample frames a tic), else the audio device unless --nosound.
void program_audio_start(platform_window *w);
// Closes the device and the record file.
void program_audio_stop(void);
// 1 while an audio output is open (the loop updates the sounds then).
int program_audio_open(void);
// Once a frame after the sound update: the device driver mixes what it needs.
void program_audio_push(void);
// Once a tic while recording: appends the tic's period to the record file.
void program_audio_record_tic(void);
