#pragma once
// A tic-tac-toe player written in the script language for the alpha-beta
// search: one board per depth (board[9 d + cell], 0 empty, 1 side 0, 2
// side 1), the move list of each depth, and the five functions the search
// calls. The test and the benchmark set `lines`, `board`, `side` and
// `depth` after the start and read `value` and `best` after LOOP.
#include <string>

namespace ttt {

inline const char* kScript =
    "int board[90];\nint mv[90];\nint lines[24];\nint best;\nint side;\nint depth;\nint value;\n"
    "int won(int d)\n{\nint k;\nint o;\nint a;\nint b;\nint c;\no = d * 9;\n"
    "for (k = 0; k < 8; k++)\n{\na = board[o + lines[k * 3]];\nb = board[o + lines[k * 3 + 1]];\n"
    "c = board[o + lines[k * 3 + 2]];\nif (a != 0)\n{\nif (a == b)\n{\nif (a == c)\n{\nreturn a;\n}\n}\n}\n}\n"
    "return 0;\n}\n"
    "int eval()\n{\nint w;\nint d;\nd = ALPHABETA_DEPTH;\nw = won(d);\nif (w == 1)\n{\nreturn 100 - d;\n}\n"
    "if (w == 2)\n{\nreturn d - 100;\n}\nreturn 0;\n}\n"
    "int moves()\n{\nint d;\nint c;\nint n;\nint o;\nint w;\nd = ALPHABETA_DEPTH;\nw = won(d);\n"
    "if (w != 0)\n{\nreturn 0;\n}\no = d * 9;\nn = 0;\nfor (c = 0; c < 9; c++)\n{\n"
    "if (board[o + c] == 0)\n{\nmv[o + n] = c;\nn = n + 1;\n}\n}\nreturn n;\n}\n"
    "int domove()\n{\nint d;\nint c;\nint o;\nint m;\nd = ALPHABETA_DEPTH;\no = d * 9;\n"
    "for (c = 0; c < 9; c++)\n{\nboard[o + 9 + c] = board[o + c];\n}\nm = mv[o + ALPHABETA_NUMBER];\n"
    "board[o + 9 + m] = ALPHABETA_COLOR + 1;\n}\n"
    "int bestmove()\n{\nif (ALPHABETA_DEPTH == 0)\n{\nbest = mv[ALPHABETA_NUMBER];\n}\n}\n"
    "int nomove()\n{\nint w;\nint d;\nd = ALPHABETA_DEPTH;\nw = won(d);\nif (w != 0)\n{\nreturn d - 100;\n}\n"
    "return 0;\n}\n"
    "int OPEN()\n{\nregisterAlphaBeta(\"eval\", \"moves\", \"domove\", \"bestmove\", \"nomove\");\n}\n"
    "int LOOP()\n{\nbest = -1;\nvalue = callAlphaBeta(side, depth);\n}\nint CLOSE()\n{\n}\n";

inline const int kLines[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 3, 6, 1, 4, 7, 2, 5, 8, 0, 4, 8, 2, 4, 6};

// The same player in python3: prints "value best" for a board text
// ("X", "O", ".") and the side to move, searching to the full board. A
// position's value depends on its arguments alone, so each is searched
// once and remembered (the moves are still tried in order at every
// position searched, so the best move is the same).
inline const char* kPython = R"PY(
import sys
L=[(0,1,2),(3,4,5),(6,7,8),(0,3,6),(1,4,7),(2,5,8),(0,4,8),(2,4,6)]
def won(b):
    for a,c,e in L:
        if b[a] and b[a]==b[c]==b[e]: return b[a]
    return 0
memo={}
def nega(b,color,d,mx,top):
    k=(tuple(b),color,d,mx,top)
    if k not in memo: memo[k]=search(b,color,d,mx,top)
    return memo[k]
def search(b,color,d,mx,top):
    if d==mx:
        w=won(b); e=100-d if w==1 else (d-100 if w==2 else 0)
        return -e if color==1 else e
    mv=[] if won(b) else [c for c in range(9) if b[c]==0]
    if not mv:
        return d-100 if won(b) else 0
    best=None; bm=-1
    for c in mv:
        n=b[:]; n[c]=color+1
        v=-nega(n,1-color,d+1,mx,False)
        if best is None or v>best: best=v; bm=c
    return (best,bm) if top else best
for line in sys.stdin:
    t,side=line.split()
    b=[{"X":1,"O":2,".":0}[ch] for ch in t]
    v,m=nega(b,int(side),0,b.count(0),True)
    print(v,m)
)PY";

}  // namespace ttt
