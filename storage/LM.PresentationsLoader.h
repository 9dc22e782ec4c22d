// Moves presentations between memory and their databases. For now it holds the
// clean-up operations that the data conversion runs on a presentation database; the
// readers and writers of the presentation model join this class.
#pragma once

class TkvSQLBase;

class TkvPresentationsLoader {
 public:
  // Deletes the resource rows that no element uses (background, foreground or shape).
  static void CleanupResources(TkvSQLBase& DB);
  // Deletes the file rows that no video, image, audio or PowerPoint resource uses.
  static void CleanupFileHash(TkvSQLBase& DB);
};
