#include "preview.h"

#include <allegro.h>

#include <algorithm>

#include "jpeg/jpeg.h"

namespace mkdata {
namespace {

void checker(Image& img, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      img.set(x, y, (((x - x1) / 8 + (y - y1) / 8) % 2) ? Rgb{98, 102, 116} : Rgb{112, 116, 130});
}

// The game's text style: outline and shadow in black around the text.
void styledText(Image& img, const GlyphFont& f, const std::string& s, int x, int y, Rgb c) {
  for (int pass = 1; pass >= 0; --pass) {
    const int bx = x + pass, by = y + pass;
    for (int k = 0; k < 4; ++k) f.draw(img, s, bx + (k & 1 ? 1 : -1), by + (k & 2 ? 1 : -1), Rgb{0, 0, 0});
    f.draw(img, s, bx, by, c);
  }
}

}  // namespace

Image contactSheet(const Artwork& art) {
  const int W = 1320;
  Image sheet(W, 1270, Rgb{60, 64, 78});
  const GlyphFont& f = art.font;
  const Rgb title{255, 255, 255}, caption{210, 214, 226};
  int y = 12;
  auto heading = [&](const std::string& s) {
    f.draw(sheet, s, 16, y, title);
    y += f.height + 8;
  };
  // A row of images enlarged three times, each over a checker that shows
  // its transparent pixels, its name underneath.
  auto row = [&](const std::vector<NamedImage>& items, int cellW) {
    int maxH = 0;
    for (const NamedImage& n : items) maxH = std::max(maxH, n.img.h * 3);
    int x = 16;
    for (const NamedImage& n : items) {
      const Image big = n.img.scaled(3);
      const int top = y + maxH - big.h;
      checker(sheet, x, top, x + big.w - 1, top + big.h - 1);
      sheet.blit(big, x, top);
      const int tw = art.labelFont.textWidth(n.name);
      art.labelFont.draw(sheet, n.name, x + big.w / 2 - tw / 2, y + maxH + 4, caption);
      x += std::max(cellW, big.w + 16);
    }
    y += maxH + art.labelFont.height + 18;
  };
  heading("Tiles (data/maintiles.dat), three times enlarged");
  row(art.tiles, 116);
  heading("Player (data/player.dat) and a box on a mark (data/marked.dat)");
  std::vector<NamedImage> figures = art.player;
  figures.insert(figures.end(), art.marked.begin(), art.marked.end());
  row(figures, 116);
  heading("Buttons and pointer (data/fonts.dat)");
  std::vector<NamedImage> ui = art.buttons;
  ui.push_back({"mouse_sprite", art.mouse});
  row(ui, 116);

  heading("Font \"futura\" (data/fonts.dat) and background \"gameback\" (data/backs.dat)");
  const int top = y;
  // The background as the game's decoder reads it back from the JPEG data.
  RGB pal[256];
  BITMAP* bg = load_memory_jpg(art.backgroundJpeg.data(), long(art.backgroundJpeg.size()), pal);
  if (bg) {
    sheet.blit(fromBitmap(bg, true), 16, top, false);
    destroy_bitmap(bg);
  }
  int ty = top;
  const int tx = 672;
  const char* lines[] = {"SELECT A LEVEL", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                         "0123456789 !\"#$%&'()*+,-./", ":;<=>?@[\\]^_`{|}~", "07 - The first steps", "12   3/5"};
  for (const char* s : lines) {
    styledText(sheet, f, s, tx, ty, Rgb{255, 255, 0});
    ty += 32;
  }
  // A menu line as the level menu draws it: 260 x 26 bar, centred on the text.
  const int barY = ty + 8, th = f.height, cx = tx + 140;
  fillRect(sheet, cx - 130, barY + th / 2 - 13, cx + 130, barY + th / 2 + 13, Rgb{110, 60, 0});
  const std::string sel = "Level with the bar";
  styledText(sheet, f, sel, cx - f.textWidth(sel) / 2, barY, Rgb{255, 255, 0});
  ty = barY + 32;
  const std::string nxt = "and the next entry";
  styledText(sheet, f, nxt, cx - f.textWidth(nxt) / 2, ty, Rgb{255, 255, 0});
  ty += 40;
  const std::string plain = "Plain white title text";
  f.draw(sheet, plain, tx, ty, Rgb{255, 255, 255});
  ty += 40;
  {  // a line of the font at twice its size, to show the glyphs
    const std::string s = "Bob pushes boxes";
    Image line(f.textWidth(s) + 4, f.height + 4, Rgb{60, 64, 78});
    styledText(line, f, s, 1, 1, Rgb{255, 255, 0});
    sheet.blit(line.scaled(2), tx, ty, false);
    ty += line.h * 2;
  }
  // Trim the sheet to what was drawn.
  const int used = std::max(top + 480, ty) + 16;
  Image trimmed(W, used);
  trimmed.blit(sheet, 0, 0, false);
  return trimmed;
}

}  // namespace mkdata
