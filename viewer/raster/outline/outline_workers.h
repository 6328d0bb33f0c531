// SPDX-License-Identifier: MIT
// Outline glyphs made ahead of drawing, on worker threads.
//
// A page is laid out twice: a background pass that only moves along the characters, then the
// pass that draws them. In the first, an outline glyph not yet made is queued here instead of
// being read; worker threads load it from its face, rasterise it and make its shrunk or grey
// copy for the view while the background pass goes on, and while the drawing pass draws the
// glyphs made so far: it waits (await_outline_glyph) only for a glyph not made yet, working
// through the queue meanwhile. finish_outline_glyphs, at the end of the page, waits for every
// queued glyph and hands the records back. A glyph comes out the same, bit for bit, whichever
// thread makes it.
//
// The hand-over: from queue_outline_glyph until the glyph is made the glyph record belongs to
// the workers; the drawing thread reads only Glyph::queued (its own flag) and Glyph::made
// (atomically), and until finish_outline_glyphs it must not resize, free or shrink the font's
// glyphs, nor close its file: the font code and the budget call finish_outline_glyphs first. A face
// (one outline file, shared by its fonts at every size) is used by one thread at a time: the
// queue hands out the glyphs of a face to one thread until it is done with the face. Each
// worker rasterises with a FreeType library of its own.
// Workers start on the first queued glyph, and stop_outline_workers (release_all_fonts, program
// end) joins them. A process forked while no glyph is queued starts its own workers when it needs
// them.
#pragma once

struct Font;

// Queues character code of an outline font for the view's shrink factor (grey: a grey copy,
// else a 1-bit shrunk copy; 1: the raster alone). False when the drawing thread should read it
// now instead: no workers, or a character that is left blank with a message. True without
// queueing it when the queue already holds what the glyph budget allows ahead of drawing: the
// pass that draws the glyph reads it then.
bool queue_outline_glyph(Font& font, int code, int shrink, bool grey);

// Returns once the font's queued glyph of code is made (making it, or helping with the queue
// meanwhile); its record is then complete and stays as it is, though the glyph counts as
// queued until finish_outline_glyphs.
void await_outline_glyph(Font& font, int code);

// Waits until every queued glyph is made, prints their messages in queue order and hands the
// records back (Glyph::queued cleared). Does nothing when none is queued.
void finish_outline_glyphs();

// finish_outline_glyphs, then stops and joins the workers.
void stop_outline_workers();

// How many worker threads to use from now on (0: none, glyphs are read when met); negative:
// the default, one less than the processors this process may run on, at most 3.
void set_outline_workers(int count);
int outline_workers();

// True on the thread that is making a queued glyph (a worker, or the drawing thread helping).
bool making_queued_outline_glyph();
