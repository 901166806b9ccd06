// qorscript --frames 0 --globals lim_t,lim_i,lim_u,lim_j,lim_v,lim_a,rk_c,rk_k,rk_z,rk_y,fl_s,fl_x,fl_n,fl_d,end_i,end_s,end_j,end_k,wb_w,wb_b,ib_b,ib_p,ib_w,wf_r,wf_q,fw_r,fw_i,sw_n,sw_w,sw_r,sw_c,eb_n,eb_m,et_i,be_n,be_m
// Loops that read as C compute what C computes (cc checks every value
// here): a for loop tests its limit every round, also one the body
// changes; a test that is not `variable < limit` runs as written; a float
// variable starts at its float start; the variable ends where its test
// failed; an empty test holds; a break leaves the innermost loop or
// switch, from an if's block or its braceless body, also inside a while.
int lim_t;
int lim_i;
int lim_u;
int lim_j;
int lim_v;
int lim_a;
int rk_c;
int rk_k;
int rk_z;
int rk_y;
float fl_s;
float fl_x;
int fl_n;
float fl_d;
int end_i;
int end_s;
int end_j;
int end_k;
int wb_w;
int wb_b;
int ib_b;
int ib_p;
int ib_w;
int wf_r;
int wf_q;
int fw_r;
int fw_i;
int sw_n;
int sw_w;
int sw_r;
int sw_c;
int eb_n;
int eb_m;
int et_i;
int n;
int m;
int k;
int be_n;
int be_m;
int OPEN()
{
  // The limit changed in the body: 3 rounds from 5, 6 from 3, with a
  // literal start and with a variable one.
  n = 5;
  for (lim_i = 0; lim_i < n; lim_i++) { n = 3; lim_t++; }
  m = 3;
  for (lim_j = 0; lim_j < m; lim_j++) { m = 6; lim_u++; }
  n = 5;
  k = 0;
  for (lim_a = k; lim_a < n; lim_a++)
  {
    n = 3;
    lim_v = lim_v + 1;
  }
  // The loop variable on the right, or not in the test at all.
  for (rk_k = 20; 3 < rk_k; rk_k -= 3) rk_c++;
  for (rk_z = 0; 1 < 1; rk_z++) rk_c = rk_c + 100;
  m = 5;
  for (rk_y = 0; m < 3; rk_y++) rk_c = rk_c + 1000;
  // Float variables from a float start.
  for (fl_x = 0.5; fl_x < 3.0; fl_x += 1.0) fl_s = fl_s + fl_x;
  for (fl_d = 0.5; fl_d < 100; fl_d *= 2) fl_n++;
  // Where the variable ends.
  for (end_i = 0; end_i < 3; end_i++) { }
  for (end_s = 0; end_s < 100; end_s += 12) { }
  n = 4;
  for (end_j = 0; end_j < n + 1; end_j++) { }
  for (end_k = 0; end_k < n; end_k++) { }
  // A break in a while, in an if's block and alone.
  while (wb_w < 100) { wb_w = wb_w + 7; if (wb_w > 30) { break; } }
  while (wb_b < 100) { wb_b = wb_b + 7; break; }
  // A break as an if's braceless body, in a for and in a while.
  for (ib_p = 0; ib_p < 10; ib_p++) { ib_b++; if (ib_p > 3) break; }
  while (ib_w < 100)
  {
    ib_w = ib_w + 5;
    if (ib_w > 12) break;
  }
  // A while inside a for: the break leaves the while only.
  for (k = 0; k < 3; k++)
  {
    wf_q = 0;
    while (wf_q < 100)
    {
      wf_q++;
      if (wf_q == 2) break;
    }
    wf_r = wf_r + wf_q;
  }
  // A for inside a while: the break leaves the for only.
  while (fw_r < 20)
  {
    for (fw_i = 0; fw_i < 10; fw_i++)
    {
      if (fw_i == 3) break;
    }
    fw_r = fw_r + fw_i;
  }
  // A while inside a switch's case leaves the while; the case's own break
  // leaves the switch; a switch inside a while leaves the switch only.
  sw_n = 2;
  switch (sw_n)
  {
  case 2:
    while (sw_w < 10)
    {
      sw_w++;
      if (sw_w == 4) break;
    }
    sw_w = sw_w + 100;
    break;
  case 3:
    sw_w = -1;
  }
  while (sw_r < 5)
  {
    sw_r++;
    switch (sw_r)
    {
    case 3:
      break;
    }
  }
  // A statement after a case label on its line.
  switch (sw_n)
  {
  case 2: sw_c = 1; break;
  case 3:
    sw_c = 2;
  }
  // A break as an else's braceless body.
  while (eb_n < 10)
  {
    eb_n++;
    if (eb_n < 4) eb_m = eb_m + eb_n;
    else break;
  }
  // A break as an if's braceless body, with an else after it.
  while (be_n < 10)
  {
    be_n++;
    if (be_n > 3) break;
    else be_m = be_m + be_n;
  }
  // An empty test: the loop ends by its break.
  for (et_i = 0; ; et_i++)
  {
    if (et_i > 5) break;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
