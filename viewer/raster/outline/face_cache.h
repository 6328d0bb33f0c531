// SPDX-License-Identifier: MIT
// One FreeType face per outline file, shared by every font drawn from it.
//
// Times at two sizes, Times slanted and Times narrowed are four fonts over one file
// (utmr8a.pfb): the face, which costs the parse of the whole file, is opened once, and each
// font keeps only its own FT_Size on it, its transformation and its glyph indices
// (OutlineFace). A face is known by its file's identity (device, inode, size and time of
// change), so a file replaced on disk gets a face of its own.
//
// The face reads through a stream whose file is the one of the font using it: each outline
// font keeps its own file, counted against the budget of open font files as before, and the
// thread holding the face points the stream at it. The face itself holds no file open.
//
// Thread safety: the cache's list is under one mutex, which also guards opening and closing
// faces (FreeType's library is not to be changed by two threads at once). A face is used by
// one thread at a time: FaceUse locks it for the loading of a glyph, the setting up of a size
// or the choice of glyph indices. Faces in use are never closed; of the faces no font uses,
// the most recently used are kept (up to idle_face_limit), the rest closed.
//
// The fonts a document names are found before any is loaded (to make the missing ones at
// once); the faces of those that will be drawn from outlines are opened then, on up to three
// threads of the cache's own, each with a FreeType library of its own, while the others are
// looked for (a Type 1 face costs the parse of its whole file, 1-2 ms for a cm-super font).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdio>
#include <string>

struct SharedFace;

// The face of the outline file open as file, opened on first need in
// library; it counts as in use until release_face. nullptr with *error set when FreeType
// cannot read the file or it holds no scalable face.
SharedFace* acquire_face(FT_Library library, FILE* file, FT_Error* error);
void release_face(SharedFace* face);

// Starts opening the face of the outline file at path on an opening thread, for a font that
// will be drawn from it: acquire_face then waits for it instead of opening it. Does nothing
// when the face is open or being opened, or the file is not there.
void open_face_ahead(const std::string& path);

// The face for one thread's use, its stream reading through file, until the end of scope.
class FaceUse {
  public:
    FaceUse(SharedFace& face, FILE* file);
    ~FaceUse();
    FaceUse(const FaceUse&) = delete;
    FaceUse& operator=(const FaceUse&) = delete;
    FT_Face face() const;

  private:
    SharedFace& shared_;
};

// How many faces that no font uses are kept open (16 unless set); setting it closes the
// faces beyond it.
std::size_t idle_face_limit();
void set_idle_face_limit(std::size_t count);

// Faces open now (in use or kept), and how many files have been opened as faces so far.
std::size_t faces_open();
std::size_t faces_opened();
