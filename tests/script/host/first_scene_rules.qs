// qorscript --frames 0 --globals q,plain_le,plain_eq,plain_lt,both_eq,both_le,for_i,for_le,for_x,for_s,brk,blk,quo_f,quo_x,quo_gt,quo_h,rk_mod,rk_mul,rk_add,plain_exact,cmp_lt,sin_near,nan_eq,nan_cut,nan_order
// The rules docs/script-rules.md gives, each with its example:
// 12/2*3 groups to the right; a plain if compares x = 2.5 <= 2 as false and
// 2.9 == 2.9 as false (the right side cut to an int), 2.5 < 2.6 as true;
// == inside a compound condition compares cut values (2.9 == 2.1 true),
// <= there keeps the fraction (2.5 <= 2 false); a for loop leaves its
// variable where its test failed, as C does (< 3 leaves 3, <= 2 leaves 3,
// a float variable 3.0); a for loop steps by its step, += 12 included
// (leaving 108). A break as an if's braceless body leaves when the test
// holds, as in the if's block. An int quotient keeps its fraction until
// it is stored in an int: 7 / 2 is 3.5 into a float, (7 / 2) * 2 is 7 and
// (7 / 2) > 3 holds; stored in an int first it is 3. % groups with * to the
// right (17 % 5 * 2 is 7, 2 * k % 4 with k = 7 is 6), + and - as in C
// (k - 5 + 2 is 4); x == 2.5 after x = 2.5 is false in a plain if; strcmp
// of two texts that differ is 1, whatever their order; sin is within
// 0.0011 of sinp. A NaN is cut to the smallest int where == compares cut
// values ((d == d) && ... and d == d + 0 hold), and every order test of it
// is false.
int q;
float x;
float y;
int plain_le;
int plain_eq;
int plain_lt;
int both_eq;
int both_le;
int for_i;
int for_le;
float for_x;
int for_s;
int brk;
int blk;
int quo_i;
float quo_f;
int quo_x;
int quo_gt;
int quo_h;
int rk_k;
int rk_mod;
int rk_mul;
int rk_add;
int plain_exact;
int cmp_lt;
int sin_near;
int nan_eq;
int nan_cut;
int nan_order;
float d;
int OPEN()
{
  quo_i = 7;
  quo_f = quo_i / 2;
  quo_x = (quo_i / 2) * 2;
  quo_gt = 0;
  if ((quo_i / 2) > 3) quo_gt = 1;
  quo_h = quo_i / 2;
  rk_k = 7;
  rk_mod = 17 % 5 * 2;
  rk_mul = 2 * rk_k % 4;
  rk_add = rk_k - 5 + 2;
  x = 2.5;
  plain_exact = 0;
  if (x == 2.5)
  {
    plain_exact = 1;
  }
  cmp_lt = strcmp("abc", "abd");
  sin_near = 0;
  if (abs(sin(1.0) - sinp(1.0)) < 0.0011) sin_near = 1;
  q = 12/2*3;
  x = 2.5;
  y = 2.9;
  plain_le = 0;
  plain_eq = 0;
  plain_lt = 0;
  both_eq = 0;
  both_le = 0;
  if (x <= 2)
  {
    plain_le = 1;
  }
  if (y == 2.9)
  {
    plain_eq = 1;
  }
  if (x < 2.6)
  {
    plain_lt = 1;
  }
  if ((y == 2.1) && (q == 2))
  {
    both_eq = 1;
  }
  if ((x <= 2) && (q == 2))
  {
    both_le = 1;
  }
  for (for_i = 0; for_i < 3; for_i++)
  {
  }
  for (for_le = 0; for_le <= 2; for_le++)
  {
  }
  for (for_x = 0; for_x < 3; for_x++)
  {
  }
  for (for_s = 0; for_s < 100; for_s += 12)
  {
  }
  for (brk = 0; brk < 9; brk++)
  {
    if (brk > 3) break;
  }
  for (blk = 0; blk < 9; blk++)
  {
    if (blk > 3)
    {
      break;
    }
  }
  d = 0;
  d = d / d;
  if ((d == d) && (1 == 1))
  {
    nan_eq = 1;
  }
  if (d == d + 0)
  {
    nan_cut = 1;
  }
  nan_order = 1;
  if ((d >= 0) || (d < 0))
  {
    nan_order = 0;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
