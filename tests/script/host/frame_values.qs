// qorscript --frames 0 --globals sum,fsum,msum
// A re-entered function gets its int and float parameters back after the
// inner call, whether it called itself or was entered again through
// another function, and also when it wrote them before the call:
// walk(3, 1) adds 3 + 2 + 1 + 0 and 1.5 + 3.5 + 7.5 + 15; ma(2, 1) adds
// 10 (n 0, y 10), 14 (n 1, y 4) and 21 (n 2, y 1).
int sum;
float fsum;
float msum;
int walk(int n, float x)
{
  if (n > 0) {
    x = x + 0.5;
    walk(n - 1, x * 2);
  }
  sum = sum + n;
  fsum = fsum + x;
}
int mb(int n, float y)
{
  ma(n, y * 2);
}
int ma(int n, float y)
{
  if (n > 0) {
    mb(n - 1, y + 1);
  }
  msum = msum + n * 10 + y;
}
int OPEN()
{
  walk(3, 1);
  ma(2, 1);
}
int LOOP()
{
}
int CLOSE()
{
}
