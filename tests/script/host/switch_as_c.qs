// qorscript --frames 0 --globals one,two,run,late,fall,neg,sum,blk,loops,inner,deep,chain,none,lone,ends,wl
// A switch read as C reads it, cc -O0 -fwrapv printing the same values for
// the same text: statements on a label's line, labels in a row or on one
// line, a default label first, last or alone, cases falling through, a
// break inside an if or a loop of a case, blocks of their own, negative
// values and values written as expressions, a switch inside a case, and a
// switch in a loop whose break leaves only the switch. A label right
// before the switch's '}' is one the switch jumps to, past its default.
int one;
int two;
int run;
int late;
int fall;
int neg;
int sum;
int blk;
int loops;
int inner;
int deep;
int chain;
int none;
int lone;
int ends;
int wl;
int a;
int b;
int i;
int j;
int k;
int pick(int v)
{
  switch (v) { case 1: return 10; case 2: case 3: return 20; default: return 30; }
}
int OPEN()
{
  a = 1;
  switch (a) {
  case 1: one = 5; two = 7;
    break;
  case 2: one = 9; break;
  }
  a = 3;
  switch (a)
  {
  case 1: case 2: run = 1;
    break;
  case 3:
  case 4:
    run = 2; break;
  }
  a = 7;
  switch (a) {
  case 1: late = 1; break;
  default: late = 2; break;
  case 3: late = 3; break;
  }
  a = 1;
  switch (a) {
  case 1:
    fall = 1;
  case 2:
    fall = fall + 2;
  default:
    fall = fall + 4;
    break;
  case 4:
    fall = 100;
  }
  b = -3;
  switch (b * 2 + 1) {
  case -6: neg = 1; break;
  case -5: neg = 2; break;
  }
  switch (b - 1) {
  case - 4: neg = neg + 10; break;
  }
  switch (-b) {
  case 1 + 2: neg = neg + 100; break;
  case (2 * 2) + 1: neg = 0; break;
  }
  for (i = 0; i < 5; i++) {
    switch (i) {
    case 1:
      if (a > 0) {
        break;
      }
      sum = sum + 1000;
      break;
    case 2:
      if (a == 1) break;
      sum = sum + 100;
    case 3:
      {
        sum = sum + 10;
      }
      { sum = sum + 1; }
      break;
    }
    blk = blk + 1;
  }
  i = 0;
  a = 2;
  switch (a) {
  case 1: {
    loops = 1;
    break;
  }
  case 2: {
    for (i = 0; i < 10; i++) {
      if (i == 3) break;
      loops = loops + 1;
    }
    j = 0;
    while (j < 10) {
      j = j + 1;
      if (j == 4) { break; }
    }
    loops = loops + j * 10;
  }
  }
  i = 0;
  a = 2;
  b = 3;
  switch (a) {
  case 2:
    switch (b) {
    case 3:
      inner = 30;
      break;
    default:
      inner = 40;
    }
    inner = inner + 1;
  case 4:
    inner = inner + 100;
    break;
  }
  for (i = 0; i < 3; i++) {
    for (k = 0; k < 3; k++) {
      switch (k) { case 1: deep = deep + 1; break; }
      deep = deep + 10;
    }
  }
  i = 0;
  k = 0;
  chain = pick(1) + pick(3) + pick(9);
  a = 5;
  switch (a) {
  case 1:
    none = 1;
  }
  switch (a) {
  }
  switch (a) { default: lone = 1; }
  switch (a) { default: ends = 1; break; case 5: }
  switch (a) {
  default:
    ends = ends + 2;
    break;
  case 5: }
  j = 0;
  while (j < 4) {
    switch (j) {
    case 2:
      wl = wl + 10;
      break;
    default:
      wl = wl + 1;
      break;
    }
    j = j + 1;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
