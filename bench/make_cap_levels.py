#!/usr/bin/env python3
"""Makes the two levels the solver's caps are measured on (solver_caps_bench):

  huge.lvl  a 100 x 100 board with 40 boxes and 40 marks among pillars,
            imported from the 2D text form as every imported board is
  cube.lvl  a 127 x 127 x 127 grid (the largest a level holds): a ground of
            walls, a figure and a box in the middle of it, a mark in a far
            corner, and the rest of the air

    bench/make_cap_levels.py TOOL OUTDIR

TOOL is the built isobox-tool. The levels are made anew each time (the same
bytes every time: the scatter is seeded), and none is kept in the tree.
"""
import os
import random
import subprocess
import sys


def huge_board():
    rng = random.Random(30)
    size = 100
    rows = [['#'] * size] + [['#'] + [' '] * (size - 2) + ['#'] for _ in range(size - 2)] + [['#'] * size]
    # Pillars on a grid, and boxes and marks where no wall is near: a board
    # the search has to work on, not one it proves lost at the start.
    for y in range(6, size - 6, 6):
        for x in range(6, size - 6, 6):
            rows[y][x] = '#'
    def clear(x, y):
        return all(rows[y + dy][x + dx] == ' ' for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    free = [(x, y) for y in range(3, size - 3) for x in range(3, size - 3) if clear(x, y)]
    rng.shuffle(free)
    boxes, marks, figure = free[:40], free[40:80], free[80]
    for x, y in boxes:
        rows[y][x] = '$'
    for x, y in marks:
        rows[y][x] = '.'
    rows[figure[1]][figure[0]] = '@'
    return '\n'.join(''.join(r) for r in rows) + '\n'


def cube_text():
    size = 127
    out = ['; 127 x 127 x 127: the largest grid a level holds.', 'name Cube', '']
    ground = '  ' + ' '.join(['#'] * size)
    air = '  ' + ' '.join(['.'] * size)
    out.append('layer 0')
    out.extend([ground] * size)
    for z in range(1, size):
        out.append('layer %d' % z)
        for y in range(size):
            # The box in the middle, the mark in a far corner: far more
            # positions than any limit lets a search try.
            if z == 1 and y in (63, 125):
                row = ['.'] * size
                if y == 63:
                    row[60], row[63] = 'P', 'B'
                else:
                    row[125] = 'M'
                out.append('  ' + ' '.join(row))
            else:
                out.append(air)
    return '\n'.join(out) + '\n'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    xsb = os.path.join(outdir, 'huge.xsb')
    with open(xsb, 'w') as f:
        f.write(huge_board())
    subprocess.run([tool, 'import-xsb', xsb, '-o', os.path.join(outdir, 'huge.lvl')], check=True)
    text = os.path.join(outdir, 'cube.txt')
    with open(text, 'w') as f:
        f.write(cube_text())
    # The grid is far beyond the screen: the tool warns, and builds it.
    subprocess.run([tool, 'build', text, '--record', '-o', os.path.join(outdir, 'cube.lvl')], check=True,
                   stderr=subprocess.DEVNULL)


if __name__ == '__main__':
    main()
