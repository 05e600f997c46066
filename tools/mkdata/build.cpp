/*
 * Turns one outline font, the drawn pictures and the sounds into the contents of six datafiles,
 * all in memory. makeArtwork fills an Artwork and makeDataFiles then packs it, so the second needs
 * an Artwork that the first completed.
 */
#include "build.h"

#include "jpeg_encoder.h"

namespace mkdata {

bool makeArtwork(const std::string& fontPath, Artwork& art, std::string& error) {
  if (!renderFont(fontPath, kFontPixels, kFontTracking, art.font, error)) return false;
  if (!renderFont(fontPath, kLabelPixels, 1, art.labelFont, error)) return false;
  art.tiles = makeTiles();
  art.marked = makeMarkedTiles();
  art.player = makePlayer();
  art.buttons = makeButtons();
  art.mouse = makeMouse();
  // Needs art.labelFont rendered above, because the panel labels are drawn into the picture before
  // it is encoded as JPEG.
  art.background = makeBackground(art.labelFont);
  art.backgroundJpeg = encodeJpeg(art.background, kJpegQuality);
  art.sounds = makeSounds();
  return true;
}

DataFiles makeDataFiles(const Artwork& art) {
  DataFiles d;
  std::vector<DatObject> objs;
  for (const NamedImage& t : art.tiles) objs.push_back(bitmapObject(t.name, t.img));
  d.maintiles = datafileBytes(objs);
  // The same list serves all the files, so it is emptied between them; otherwise the tiles would
  // be repeated in player.dat.
  objs.clear();
  for (const NamedImage& p : art.player) objs.push_back(bitmapObject(p.name, p.img));
  d.player = datafileBytes(objs);
  objs.clear();
  objs.push_back(DatObject{"futura", kDatFont, fontObjectData(art.font)});
  objs.push_back(bitmapObject("mouse_sprite", art.mouse));
  for (const NamedImage& b : art.buttons) objs.push_back(bitmapObject(b.name, b.img));
  d.fonts = datafileBytes(objs);
  objs.clear();
  objs.push_back(DatObject{"gameback", kDatData, art.backgroundJpeg});
  d.backs = datafileBytes(objs);
  objs.clear();
  for (const NamedImage& t : art.marked) objs.push_back(bitmapObject(t.name, t.img));
  d.marked = datafileBytes(objs);
  objs.clear();
  for (const NamedSound& s : art.sounds) objs.push_back(sampleObject(s.name, s.pcm, kSampleRate));
  d.sounds = datafileBytes(objs);
  return d;
}

}  // namespace mkdata
