// The classes of forms: each adds instances of one form, written on the
// globals xi0-xi5, xf0-xf3 and xa0 that no statement of the subset reads,
// to the programs of the common subset.
#include <algorithm>

#include "tests/script/runtime/c_subset_gen.h"

namespace cc_diff {

namespace {

std::string num(int v) { return std::to_string(v); }

// A form's statements from its lines, the same text in both languages. A
// statement starts on a line of its own at the left margin; indented
// lines, a closing brace and an else there go on the one before, and so
// does a line marked '~' (the reset that follows a loop tested with <).
std::vector<Stmt> form(const std::string& text) {
  std::vector<std::string> chunks;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const bool marked = !line.empty() && line[0] == '~';
    const bool goes_on = marked || line.empty() || line[0] == ' ' || line[0] == '}' || line.rfind("else", 0) == 0;
    if (goes_on && !chunks.empty()) chunks.back() += "\n" + line.substr(marked ? 1 : 0);
    else chunks.push_back(line);
    at = end + 1;
  }
  std::vector<Stmt> out;
  for (const std::string& c : chunks) {
    Stmt st;
    st.text = Both(c);
    out.push_back(st);
  }
  return out;
}

// A form whose statement calls a function of its own.
std::vector<Stmt> calling(const std::string& text, const std::string& name) {
  std::vector<Stmt> out = form(text);
  out.back().calls.push_back(name);
  return out;
}

// A for loop whose limit variable the body changes to another value: C
// tests the new limit in the next round. Mostly from a literal start and
// tested with < (the loop that reads its limit once); a variable start
// and <= are there too.
std::vector<Stmt> for_limit_changed(Generator& g) {
  const std::string op = g.Chance(85) ? "<" : "<=";
  const std::string start = g.Chance(75) ? "0" : "@xi3";
  const int first = 2 + g.Pick(5);
  const int then = g.Chance(50) ? first - 1 - g.Pick(first - 1) : first + 1 + g.Pick(3);
  const std::string change = "@xi1 = " + num(then) + ";";
  const std::string body = g.Chance(75) ? "  " + change + "\n" : "  if (@xi2 > " + num(g.Pick(2)) + ") {\n    " + change + "\n  }\n";
  std::string text = "@xi2 = 0;\n@xi3 = 0;\n@xi1 = " + num(first) + ";\nfor (@xi0 = " + start + "; @xi0 " + op +
                     " @xi1; @xi0++) {\n" + body + "  @xi2 = @xi2 + 1;\n}";
  if (op == "<") text += "\n~@xi0 = 0;";
  return form(text);
}

// A for loop whose test does not have the loop variable on the left.
std::vector<Stmt> for_variable_on_right(Generator& g) {
  switch (g.Pick(3)) {
    case 0:
      return form("@xi2 = 0;\nfor (@xi0 = " + num(10 + g.Pick(15)) + "; " + num(1 + g.Pick(5)) + " < @xi0; @xi0 -= " +
                  num(1 + g.Pick(4)) + ") {\n  @xi2 = @xi2 + @xi0;\n}");
    case 1:
      return form("@xi2 = 0;\nfor (@xi0 = 0; " + num(1 + g.Pick(2)) + " < 1; @xi0++) {\n  @xi2 = @xi2 + 1;\n}");
    default:
      if (g.Chance(50))
        return form("@xi2 = 0;\n@xi1 = " + num(3 + g.Pick(4)) + ";\nfor (@xi0 = 0; @xi1 < 3; @xi0++) {\n  @xi2 = @xi2 + 1;\n}");
      return form("@xi1 = 0;\nfor (@xi0 = 0; @xi1 < " + num(2 + g.Pick(3)) + "; @xi0++) {\n  @xi1 = @xi1 + 1;\n}");
  }
}

// A float loop variable that starts at a fraction.
std::vector<Stmt> for_float_start(Generator& g) {
  static const std::vector<std::string> STARTS = {"0.5", "1.5", "0.25", "2.75", "-0.5"};
  const std::string s = g.OneOf(STARTS);
  switch (g.Pick(3)) {
    case 0:
      return form("@xf1 = 0.0;\nfor (@xf0 = " + s + "; @xf0 < " + (g.Chance(50) ? "3.0" : "5.0") + "; @xf0 += " +
                  (g.Chance(50) ? "1.0" : "0.5") + ") {\n  @xf1 = @xf1 + @xf0;\n}");
    case 1:
      return form("@xi2 = 0;\nfor (@xf0 = 0.5; @xf0 < 100.0; @xf0 *= 2.0) {\n  @xi2 = @xi2 + 1;\n}");
    default:
      return form("@xf1 = 0.0;\nfor (@xf0 = 3.5; @xf0 > 0.0; @xf0 -= 1.0) {\n  @xf1 = @xf1 + @xf0;\n}");
  }
}

// ++ and -- standing as statements before their variable.
std::vector<Stmt> incdec_prefix(Generator& g) {
  std::string text = "@xi0 = " + num(g.Pick(9)) + ";\n@xa0[1] = " + num(g.Pick(9)) + ";";
  for (int k = 1 + g.Pick(3); k > 0; k--) {
    const std::string op = g.Chance(50) ? "++" : "--";
    text += "\n" + op + (g.Chance(60) ? "@xi0;" : "@xa0[1];");
  }
  return form(text);
}

// ++ and -- standing as statements after their variable.
std::vector<Stmt> incdec_postfix(Generator& g) {
  std::string text = "@xi1 = " + num(g.Pick(9)) + ";\n@xa0[2] = " + num(g.Pick(9)) + ";";
  for (int k = 1 + g.Pick(3); k > 0; k--) {
    const std::string op = g.Chance(50) ? "++" : "--";
    text += "\n" + std::string(g.Chance(60) ? "@xi1" : "@xa0[2]") + op + ";";
  }
  return form(text);
}

// ++ and -- inside an expression.
std::vector<Stmt> incdec_in_expression(Generator& g) {
  const std::string v = num(g.Pick(9));
  switch (g.Pick(4)) {
    case 0: return form("@xi0 = " + v + ";\n@xi1 = @xi0++;");
    case 1: return form("@xi0 = " + v + ";\n@xi1 = ++@xi0;");
    case 2: return form("@xi0 = 1;\n@xa0[@xi0++] = " + v + ";");
    default: return form("@xi0 = " + v + ";\n@xi1 = (@xi0--) + 3;");
  }
}

// An else after a braceless loop in a braceless if: C binds it to the
// innermost if, the one in the loop.
std::vector<Stmt> else_after_loop(Generator& g, bool one_line) {
  const std::string k = num(g.Pick(2));
  std::string text = "@xi0 = " + k + ";\n@xi2 = 0;\n@xi3 = 0;\n@xi1 = 0;\n";
  const std::string sep = one_line ? " " : "\n";
  const std::string in1 = one_line ? "" : "  ", in2 = one_line ? "" : "    ";
  if (g.Chance(70)) {
    text += "if (@xi0 == 1)" + sep + in1 + "for (@xi1 = 0; @xi1 < 3; @xi1++)" + sep + in2 +
            "if (@xi1 == 1) @xi2 = @xi2 + 1;" + sep + in2 + "else @xi3 = @xi3 + 1;\n~@xi1 = 0;";
  } else {
    text += "if (@xi0 == 1)" + sep + in1 + "while (@xi1 < 3)" + sep + in2 + "if (@xi1 == 1) @xi1 = @xi1 + 2;" + sep + in2 +
            "else @xi1 = @xi1 + 1;";
  }
  return form(text);
}
std::vector<Stmt> else_after_loop_one_line(Generator& g) { return else_after_loop(g, true); }
std::vector<Stmt> else_after_loop_lines(Generator& g) { return else_after_loop(g, false); }

// Braceless if and else without loops, the else of a nested if included.
std::vector<Stmt> else_after_braceless_if(Generator& g) {
  const std::string text = "@xi0 = " + num(g.Pick(2)) + ";\n@xi1 = " + num(g.Pick(2)) + ";\n@xi2 = 0;\n";
  switch (g.Pick(3)) {
    case 0: return form(text + "if (@xi0 == 1) @xi2 = 5; else @xi2 = 7;");
    case 1: return form(text + "if (@xi0 == 1)\n  @xi2 = 5;\nelse\n  @xi2 = 7;");
    default: return form(text + "if (@xi0 == 1) if (@xi1 == 1) @xi2 = 5; else @xi2 = 7;");
  }
}

// A break in a while loop, alone or in an if's block, and in a while
// inside a for.
std::vector<Stmt> break_in_while(Generator& g) {
  const std::string by = num(2 + g.Pick(6)), over = num(10 + g.Pick(30));
  switch (g.Pick(3)) {
    case 0:
      return form("@xi0 = 0;\nwhile (@xi0 < 100) {\n  @xi0 = @xi0 + " + by + ";\n  if (@xi0 > " + over + ") {\n    break;\n  }\n}");
    case 1:
      return form("@xi0 = 0;\nwhile (@xi0 < 50) {\n  @xi0 = @xi0 + " + by + ";\n  break;\n}");
    default:
      return form("@xi2 = 0;\nfor (@xi1 = 0; @xi1 < 3; @xi1++) {\n  @xi0 = 0;\n  while (@xi0 < 20) {\n    @xi0 = @xi0 + " + by +
                  ";\n    if (@xi0 > 7) {\n      break;\n    }\n  }\n  @xi2 = @xi2 + @xi0;\n}\n~@xi1 = 0;");
  }
}

// A break as the statement of a braceless if.
std::vector<Stmt> break_in_braceless_if(Generator& g) {
  return form("@xi1 = 0;\nfor (@xi0 = 0; @xi0 < 9; @xi0++) {\n  @xi1 = @xi1 + 1;\n  if (@xi0 > " + num(1 + g.Pick(5)) + ") break;\n}");
}

// An int function returning a float expression: C converts it to int.
std::vector<Stmt> int_function_float_return(Generator& g) {
  std::string name, call;
  switch (g.Pick(3)) {
    case 0:
      name = g.AddFunction("int #(int pk)", {}, {"return pk * 1.25;"});
      call = "@" + name + "(" + num(1 + g.Pick(7)) + ")";
      break;
    case 1:
      name = g.AddFunction("int #()", {}, {"return 1.0 / 4.0;"});
      call = "@" + name + "()";
      break;
    default:
      name = g.AddFunction("int #(float pv)", {}, {"return pv;"});
      call = "@" + name + "(2.75)";
      break;
  }
  return calling("@xf" + num(g.Pick(4)) + " = " + call + ";", name);
}

// Sums and products of two int literals (or an int variable and a
// literal) past 2^24: C keeps all 32 bits, and wraps at 2^31 (-fwrapv).
std::vector<Stmt> int_literals_past_float(Generator& g) {
  const std::string big = num(16777217 + 2 * g.Pick(1000));
  switch (g.Pick(5)) {
    case 0: return form("@xi0 = " + big + " + " + num(1 + g.Pick(9)) + ";");
    case 1: return form("@xi1 = " + big + " * 1;");
    case 2: return form("@xi2 = 8388609 * " + num(3 + 2 * g.Pick(3)) + ";");
    case 3: return form("@xi3 = 2147483000 + " + num(600 + g.Pick(100)) + ";");
    default: return form("@xi4 = " + big + ";\n@xi5 = @xi4 + " + num(1 + g.Pick(9)) + ";");
  }
}

// Unary minus of a float zero (C: -0, so 1 / -x is -inf), and of others;
// a negative literal times a float zero (C: -0).
std::vector<Stmt> negate_float_zero(Generator& g) {
  switch (g.Pick(5)) {
    case 4: return form("@xf0 = 0.0;\n@xf3 = " + std::string(g.Chance(50) ? "-4" : "-2.5") + " * @xf0;");
    case 0: return form("@xf0 = 0.0;\n@xf1 = -@xf0;");
    case 1: return form("@xf0 = 0.0;\n@xf2 = 1.0 / -@xf0;");
    case 2: return form("@xf0 = 0.0;\n@xf3 = -(@xf0 * 2.0);");
    default: return form("@xf0 = 2.5;\n@xf1 = -@xf0;");
  }
}

// A '#' after code on a line: the rest of the line is a comment.
std::vector<Stmt> hash_after_code(Generator& g) {
  const std::string v = num(1 + g.Pick(9));
  std::vector<Stmt> out = form("@xi1 = 0;\n@xi2 = 0;");
  Stmt st;
  st.text = g.Chance(70) ? Code{"xi0 = " + v + "; # xi1 = 2; xi2 = 3;", "@xi0 = " + v + ";"}
                         : Code{"xi0 = " + v + "; # a note", "@xi0 = " + v + ";"};
  out.push_back(st);
  return out;
}

// Two declarations on one line, of locals and of globals.
std::vector<Stmt> two_declarations(Generator& g) {
  const std::string a = num(g.Pick(9)), b = num(g.Pick(9));
  if (!g.once && g.Chance(50)) {
    g.once = true;
    g.AddGlobals("int xg0; int xg1;", {{"xg0", false, 0}, {"xg1", false, 0}});
    return form("@xg0 = " + a + ";\n@xg1 = " + b + ";");
  }
  const std::string name = g.Chance(50)
      ? g.AddFunction("int #()", {"int xd0; int xd1;", "int xd2;"}, {"xd0 = " + a + ";", "xd1 = " + b + ";", "xd2 = (xd0 * 10) + xd1;", "return xd2;"})
      : g.AddFunction("float #()", {"float xd0; int xd1;"}, {"xd0 = " + a + ".5;", "xd1 = " + b + ";", "xd0 = xd0 + xd1;", "return xd0;"});
  return calling("@xf" + num(g.Pick(4)) + " = @" + name + "();", name);
}

// Numbers with an exponent or a leading point in statements.
std::vector<Stmt> number_forms(Generator& g) {
  static const std::vector<std::string> FORMS = {"@xf0 = 1.5e3;", "@xf1 = .25;", "@xf2 = @xf1 * 2.5e-1;", "@xf3 = .5 + 1e2;",
                                                 "@xf0 = 3e2 - .75;"};
  std::string text = g.OneOf(FORMS);
  if (g.Chance(50)) text += "\n" + g.OneOf(FORMS);
  return form(text);
}

// The value an int loop variable tested with < keeps after the loop: where
// its test failed, as in C.
std::vector<Stmt> for_less_than_exit(Generator& g) {
  const std::string l = num(2 + g.Pick(5));
  std::string limit = "@xi1", step = "@xi0++", set = "@xi1 = " + l + ";\n";
  switch (g.Pick(4)) {
    case 0: break;
    case 1: limit = "@xi1 + 1"; break;
    case 2: limit = l, set = ""; break;
    default: step = "@xi0 += 12", set = "@xi1 = 100;\n"; break;
  }
  return form(set + "for (@xi0 = 0; @xi0 < " + limit + "; " + step + ") {\n  @xi2 = @xi2 + 1;\n}");
}

// A recursive function: its locals (a loop variable among them) are its
// own in every call.
std::vector<Stmt> recursive_function(Generator& g) {
  const std::string depth = num(1 + g.Pick(4));
  if (g.Chance(50)) {
    const std::string name = g.AddFunction("float #(float pv, int pa)", {"float xr0;"},
                                           {"xr0 = pv * 0.5;", "if (pa > 0) {\n  xr0 = xr0 + #(pv + 1.5, pa - 1);\n}", "return xr0;"});
    return calling("@xf" + num(g.Pick(4)) + " = @" + name + "(2.5, " + depth + ");", name);
  }
  const std::string rounds = num(1 + g.Pick(2));
  const std::string name = g.AddFunction(
      "int #(int pa)", {"int xr0;", "int xr1;", "float xr2;", "int xr3;"},
      {"xr0 = pa * " + num(1 + g.Pick(3)) + ";", "xr2 = pa / 2.0;", "xr1 = 0;",
       "if (pa > 0) {\n  for (xr3 = 0; xr3 < " + rounds + "; xr3++) {\n    xr1 = xr1 + #(pa - 1);\n  }\n}",
       "xr1 = xr1 + xr0;", "if (xr2 > 1.0) {\n  xr1 = xr1 + 1;\n}", "return xr1;"});
  return calling("@xi" + num(g.Pick(6)) + " = @" + name + "(" + depth + ");", name);
}

std::vector<Stmt> switch_case(Generator& g) { return {g.Switch(2)}; }

// A braceless if whose statement is a break and which has an else, in a
// for or a while, on one line or on four.
std::vector<Stmt> break_else_in_loop(Generator& g) {
  const std::string over = num(1 + g.Pick(7)), by = num(1 + g.Pick(4));
  const bool lines = g.Chance(40);
  const std::string body = lines ? "\n  if (@xi0 > " + over + ")\n    break;\n  else\n    "
                                 : "\n  if (@xi0 > " + over + ") break; else ";
  if (g.Chance(50))
    return form("@xi1 = 0;\nfor (@xi0 = 0; @xi0 < 9; @xi0++) {" + body + "@xi1 = @xi1 + @xi0;\n}\n~@xi0 = 0;");
  return form("@xi0 = 0;\n@xi1 = 0;\nwhile (@xi0 < 30)" + body + "@xi0 = @xi0 + " + by + ";");
}

// Case labels with their statements and break on the label's line.
std::vector<Stmt> case_on_one_line(Generator& g) {
  const std::string v = num(g.Pick(4)), a = num(1 + g.Pick(9)), b = num(1 + g.Pick(9));
  std::string text = "@xi0 = " + v + ";\n@xi1 = 0;\n@xi2 = 0;\nswitch (@xi0) {\n";
  text += "  case 1: @xi1 = " + a + "; break;\n";
  text += g.Chance(50) ? "  case 2: @xi1 = @xi1 + " + b + ";\n" : "  case 2: @xi1 = " + b + "; @xi2 = 1; break;\n";
  text += "  case 3: @xi2 = @xi2 + " + a + "; break;\n}";
  return form(text);
}

// Chains of braceless if / else if / else, and an if nested in an if with
// both elses, as the body of a braceless for or while.
std::vector<Stmt> braceless_chain_in_loop(Generator& g) {
  const std::string a = num(1 + g.Pick(3)), b = num(3 + g.Pick(3));
  const std::string chain = g.Chance(50)
      ? "\n  if (@xi0 < " + a + ") @xi1 = @xi1 + 1;\n  else if (@xi0 < " + b + ") @xi2 = @xi2 + 1;\n  else @xi3 = @xi3 + 1;"
      : "\n  if (@xi0 < " + b + ")\n    if (@xi0 < " + a + ") @xi1 = @xi1 + 1;\n    else @xi2 = @xi2 + 1;\n  else @xi3 = @xi3 + 1;";
  const std::string reset = "@xi1 = 0;\n@xi2 = 0;\n@xi3 = 0;\n";
  if (g.Chance(60)) return form(reset + "for (@xi0 = 0; @xi0 < 7; @xi0++)" + chain + "\n~@xi0 = 0;");
  // In a while every branch steps the variable.
  return form("@xi0 = 0;\nwhile (@xi0 < 9)\n  if (@xi0 < " + a + ") @xi0 = @xi0 + 1;\n  else if (@xi0 < " + b +
              ") @xi0 = @xi0 + 2;\n  else @xi0 = @xi0 + 3;");
}

// A while whose body is a braceless if ... else.
std::vector<Stmt> while_braceless_if_else(Generator& g) {
  const std::string turn = num(2 + g.Pick(5)), up = num(2 + g.Pick(3));
  if (g.Chance(50))
    return form("@xi0 = 0;\nwhile (@xi0 < 20)\n  if (@xi0 < " + turn + ") @xi0 = @xi0 + 1;\n  else @xi0 = @xi0 + " + up + ";");
  return form("@xi0 = 0;\n@xi1 = 0;\nwhile (@xi0 < 20) if (@xi0 < " + turn + ") @xi0 = @xi0 + 1; else { @xi0 = @xi0 + " + up +
              "; @xi1 = @xi1 + 1; }");
}

// A for loop whose limit is an array element or a function's result,
// compared with < or <=, the element changed in the body too.
std::vector<Stmt> for_limit_call_or_element(Generator& g) {
  const std::string op = g.Chance(70) ? "<" : "<=", n = num(1 + g.Pick(5));
  const std::string head = "for (@xi0 = 0; @xi0 " + op + " ";
  if (g.Chance(50)) {
    const std::string body = g.Chance(40) ? "  @xa0[2] = " + num(g.Pick(6)) + ";\n" : "";
    return form("@xa0[2] = " + n + ";\n@xi1 = 0;\n" + head + "@xa0[2]; @xi0++) {\n" + body +
                "  @xi1 = @xi1 + @xi0;\n}\n~@xi0 = 0;");
  }
  const std::string name = g.AddFunction("int #(int pk)", {}, {"return pk + " + num(g.Pick(3)) + ";"});
  return calling("@xi1 = 0;\n" + head + "@" + name + "(" + n + "); @xi0++) {\n  @xi1 = @xi1 + @xi0;\n}\n~@xi0 = 0;", name);
}

// A return inside a loop of a function: from a for's if block, a braceless
// if in a while, or the inner loop of two.
std::vector<Stmt> return_in_loop(Generator& g) {
  const std::string over = num(4 + g.Pick(20)), k = num(1 + g.Pick(5));
  std::string name;
  switch (g.Pick(3)) {
    case 0:
      name = g.AddFunction("int #(int pk)", {"int xr0;"},
                           {"for (xr0 = 0; xr0 < 10; xr0++) {\n  if (xr0 * pk > " + over + ") {\n    return xr0;\n  }\n}",
                            "return 99;"});
      break;
    case 1:
      name = g.AddFunction("int #(int pk)", {"int xr0;"},
                           {"xr0 = 0;", "while (xr0 < 40) {\n  xr0 = xr0 + pk;\n  if (xr0 > " + over + ") return xr0 * 2;\n}",
                            "return xr0;"});
      break;
    default:
      name = g.AddFunction("float #(int pk)", {"int xr0;", "int xr1;"},
                           {"for (xr0 = 0; xr0 < 4; xr0++) {\n  for (xr1 = 0; xr1 < 4; xr1++) {\n    if (xr0 * xr1 + pk > " + over +
                                ") {\n      return xr0 + xr1 * 0.5;\n    }\n  }\n}",
                            "return -1.0;"});
      return calling("@xf" + num(g.Pick(4)) + " = @" + name + "(" + k + ");", name);
  }
  return calling("@xi" + num(1 + g.Pick(5)) + " = @" + name + "(" + k + ");", name);
}

// A call of a function in the test of a for or a while.
std::vector<Stmt> call_in_loop_test(Generator& g) {
  const std::string name = g.AddFunction("int #(int pk)", {}, {"return pk * " + num(1 + g.Pick(3)) + ";"});
  const std::string lim = num(5 + g.Pick(15));
  if (g.Chance(50))
    return calling("@xi1 = 0;\nfor (@xi0 = 0; @" + name + "(@xi0) < " + lim + "; @xi0++) {\n  @xi1 = @xi1 + 1;\n}\n~@xi0 = 0;",
                   name);
  return calling("@xi0 = 0;\nwhile (@" + name + "(@xi0) < " + lim + ") {\n  @xi0 = @xi0 + " + num(1 + g.Pick(3)) + ";\n}", name);
}

// One conversion of a printf format with its argument, for sprintf_formats:
// the conversion text, the argument in the script and in C.
struct Conversion {
  std::string text, s, c;
};

// Flags drawn from `set`, each at most once.
std::string flags_from(Generator& g, const std::string& set) {
  std::string f;
  for (char c : set)
    if (g.Chance(25)) f += c;
  return f;
}

// A width and a precision: digits, '*' (its argument put before the
// value's in `args`) or none.
std::string field(Generator& g, int widest, int most_precise, Conversion& args) {
  std::string t;
  if (g.Chance(15)) {
    t += "*";
    const std::string w = num(g.Pick(2 * widest + 1) - widest);
    args.s += w + ", ";
    args.c += w + ", ";
  } else if (g.Chance(60)) {
    t += num(1 + g.Pick(widest));
  }
  if (most_precise < 0 || !g.Chance(50)) return t;
  if (g.Chance(15)) {
    const std::string p = num(g.Pick(most_precise + 4) - 3);
    args.s += p + ", ";
    args.c += p + ", ";
    return t + ".*";
  }
  return t + "." + (g.Chance(15) ? "" : num(g.Pick(most_precise + 1)));
}

Conversion int_conversion(Generator& g) {
  static const std::vector<std::string> VALUES = {"0",    "1",         "-1",         "7",          "-42",        "255",
                                                  "4096", "65535",     "123456789",  "-123456789", "2147483647", "-2147483647",
                                                  "300",  "-70000"};
  static const std::vector<std::string> LETTERS = {"d", "i", "u", "x", "X", "o"};
  const std::string letter = g.OneOf(LETTERS);
  const bool is_signed = letter == "d" || letter == "i";
  Conversion k;
  k.text = "%" + flags_from(g, is_signed ? "-+ 0" : letter == "u" ? "-0" : "-0#");
  k.text += field(g, 14, 12, k);
  static const std::vector<std::string> LENGTHS = {"", "", "", "", "hh", "h", "l", "ll"};
  const std::string length = g.OneOf(LENGTHS);
  k.text += length + letter;
  // The script's int is widened to the length's type, as C's cast does.
  const std::string cast = length == "l" ? "(long)" : length == "ll" ? "(long long)" : "";
  const std::string v = g.Chance(40) ? g.OneOf(VALUES) : "@xi" + num(g.Pick(3));
  k.s += v;
  k.c += cast + v;
  return k;
}

Conversion float_conversion(Generator& g) {
  static const std::vector<std::string> LETTERS = {"f", "F", "e", "E", "g", "G", "a", "A"};
  const std::string letter = g.OneOf(LETTERS);
  Conversion k;
  k.text = "%" + flags_from(g, "-+ #0");
  k.text += field(g, 16, letter == "a" || letter == "A" ? 8 : 12, k);
  const std::string length = g.Chance(10) ? "L" : g.Chance(10) ? "l" : "";
  k.text += length + letter;
  const std::string cast = length == "L" ? "(long double)" : "";
  static const std::vector<std::string> LITERALS = {"2.5", "0.1", "1234.5678", "0.0", "7.0"};
  const bool literal = g.Chance(30);
  const std::string v = literal ? g.OneOf(LITERALS) : "@xf" + num(g.Pick(3));
  k.s += v;
  k.c += cast + v + (literal ? "f" : "");
  return k;
}

Conversion text_conversion(Generator& g) {
  Conversion k;
  if (g.Chance(30)) {
    k.text = "%" + flags_from(g, "-");
    k.text += field(g, 8, -1, k) + "c";
    const std::string v = num(33 + g.Pick(94));
    k.s += v;
    k.c += v;
    return k;
  }
  k.text = "%" + flags_from(g, "-");
  k.text += field(g, 12, 8, k) + "s";
  static const std::vector<std::string> LITERALS = {"\"\"", "\"ab\"", "\"hello world\""};
  const std::string v = g.Chance(50) ? "@xt0" : g.OneOf(LITERALS);
  k.s += v;
  k.c += v;
  return k;
}

// sprintf with formats of every conversion C has on an int, a float or a
// text (flags, widths, precisions, '*', lengths, "%%"), several in one
// format, a literal or held in a text, beside C's snprintf of the same
// format. Int conversions take ints and float conversions floats (C
// promotes them to double): nothing C leaves undefined.
std::vector<Stmt> sprintf_formats(Generator& g) {
  if (!g.once) {
    g.once = true;
    g.AddGlobals("char xs0[300];\nchar xs1[300];\nchar xt0[16];\nchar xp0[120];",
                 {{"xs0", false, 0, 300}, {"xs1", false, 0, 300}, {"xt0", false, 0, 16}, {"xp0", false, 0, 120}});
  }
  static const std::vector<std::string> INTS = {"0", "-1", "42", "-2147483647", "2147483647", "65",
                                                "123456", "-300", "16777217", "255"};
  static const std::vector<std::string> FLOATS = {"0.0",     "1.5",   "-2.25",   "3.14159", "1234.5678", "0.001",
                                                  "1e10",    "-1e-5", "123456.7", "16777216.0", "3e38", "0.1",
                                                  "-0.5",    "99.95", "1e-30",   "0.000123"};
  static const std::vector<std::string> WORDS = {"word", "", "x", "abcdefghij"};
  static const std::vector<std::string> SEPARATORS = {"", " ", ":", "|", "ab", "=", "-", ", ", "%%"};
  std::string lines;
  for (int k = 0; k < 3; k++) lines += "@xi" + num(k) + " = " + g.OneOf(INTS) + ";\n";
  for (int k = 0; k < 3; k++) lines += "@xf" + num(k) + " = " + g.OneOf(FLOATS) + ";\n";
  lines += "strcpy(@xt0, \"" + g.OneOf(WORDS) + "\");";
  std::vector<Stmt> out = form(lines);
  std::string format = g.Chance(30) ? g.OneOf(SEPARATORS) : "";
  std::string s_args, c_args;
  for (int n = 1 + g.Pick(3); n > 0; n--) {
    const int kind = g.Pick(3);
    const Conversion k = kind == 0 ? int_conversion(g) : kind == 1 ? float_conversion(g) : text_conversion(g);
    format += k.text + g.OneOf(SEPARATORS);
    s_args += ", " + k.s;
    c_args += ", " + k.c;
  }
  // The format a literal, or a text the program holds.
  std::string given = "\"" + format + "\"";
  if (g.Chance(30)) {
    Stmt held;
    held.text = {"strcpy(@xp0, " + given + ");", "strcpy(@xp0, " + given + ");"};
    out.push_back(held);
    given = "@xp0";
  }
  const std::string target = "@xs" + num(g.Pick(2));
  Stmt call;
  call.text = {"sprintf(" + target + ", " + given + s_args + ");",
               "snprintf(" + target + ", sizeof " + target + ", " + given + c_args + ");"};
  out.push_back(call);
  return out;
}

// sscanf of a text of one to three fields (ints in C's forms, floats,
// words, now and then one that does not read) against C's sscanf of the
// same text and format, its answer too. Blanks stand where C skips them
// (before a field, after a blank of the format); every other byte of the
// format stands in the text as it is, where the language's rule of
// stepping over one byte without comparing it reads what C reads.
std::vector<Stmt> sscanf_fields(Generator& g) {
  if (!g.once) {
    g.once = true;
    g.AddGlobals("char xu0[80];\nchar xw0[32];\nchar xw1[32];",
                 {{"xu0", false, 0, 80}, {"xw0", false, 0, 32}, {"xw1", false, 0, 32}});
  }
  struct Field {
    const char* conversion;
    std::vector<std::string> texts;
    char target;  // 'i' an int, 'u' an unsigned int in C, 'f' a float, 's' a word
  };
  static const std::vector<Field> FIELDS = {
      {"d", {"-42", "+7", "123", "0", "2147483647", "-2147483647"}, 'i'},
      {"i", {"0x1f", "017", "-12", "+0X7fFF", "9"}, 'i'},
      {"x", {"1f", "0x1F", "-a", "FFFF"}, 'u'},
      {"X", {"abc", "0Xdef"}, 'u'},
      {"o", {"17", "-7", "0777"}, 'u'},
      {"u", {"42", "4000000000"}, 'u'},
      {"f", {"2.5", "-1.25e2", ".5", "3.", "+0.1", "1e-3", "inf", "-12"}, 'f'},
      {"e", {"6.02e23", "-0.0"}, 'f'},
      {"g", {"1.5E+3", "7"}, 'f'},
      {"s", {"word", "x", "a-b:c"}, 's'},
  };
  static const std::vector<std::string> SEPARATORS = {" ", ",", ":", ";", "|", ", "};
  std::string text = g.Chance(30) ? "  " : "", format, s_targets, c_targets;
  int ints = 0, floats = 0, words = 0;
  for (int n = 1 + g.Pick(3); n > 0; n--) {
    const Field& f = g.OneOf(FIELDS);
    std::string token = g.OneOf(f.texts);
    if (f.target != 's' && g.Chance(8)) token = "z9";  // a number that does not read
    const bool suppressed = g.Chance(10);
    std::string width = g.Chance(20) ? num(static_cast<int>(token.size()) + g.Pick(3)) : "";
    if (width == "0") width.clear();
    format += std::string("%") + (suppressed ? "*" : "") + width + f.conversion;
    text += token;
    if (!suppressed) {
      std::string s_name, c_name;
      if (f.target == 's') {
        s_name = "@xw" + num(words++ % 2);
        c_name = s_name;
      } else if (f.target == 'f') {
        s_name = "@xf" + num(floats++ % 4);
        c_name = "&" + s_name;
      } else {
        s_name = "@xi" + num(ints++ % 5);
        c_name = std::string(f.target == 'u' ? "(unsigned *)&" : "&") + s_name;
      }
      s_targets += ", " + s_name;
      c_targets += ", " + c_name;
    }
    if (n > 1) {
      // A word runs to a blank: only a blank ends it.
      const std::string sep = f.target == 's' ? " " : g.OneOf(SEPARATORS);
      format += sep;
      text += sep;
      if (sep.back() == ' ' && g.Chance(40)) text += "  ";
    }
  }
  const std::string source = "strcpy(@xu0, \"" + text + "\");";
  Stmt call;
  call.text = {"@xi5 = sscanf(@xu0, \"" + format + "\"" + s_targets + ");",
               "@xi5 = sscanf(@xu0, \"" + format + "\"" + c_targets + ");"};
  std::vector<Stmt> out = {Stmt()};
  out[0].text = {source, source};
  out.push_back(call);
  return out;
}

// Text literals with C's escapes, measured by strlen, and character
// literals with escapes, quotes and brackets, alone and in sums, as
// values of statements and of declarations; a text copied with one.
std::vector<Stmt> escapes_and_strlen(Generator& g) {
  static const std::vector<std::string> TEXTS = {
      R"q("a\\b")q", R"q("x\0y")q", R"q("x\101y")q", R"q("x\x41y")q", R"q("\")")q",     R"q("\t\r\a\b\f\v")q",
      R"q("a\'b\?")q", R"q("\n\n;")q", R"q("ab\\\\")q", R"q("{(;,")q", R"q("\1234")q", R"q("'\"\\'")q",
  };
  // '#' in a function's body is the function's name (AddFunction): the
  // character '#' stands in OPEN's statements only.
  static const std::vector<std::string> CHARS = {R"q('\n')q", R"q('\101')q", R"q('\x41')q", R"q('\\')q", R"q('\'')q", R"q('"')q",
                                                 "'{'",       "';'",        "')'",        R"q('\0')q", R"q('\t')q"};
  const std::string a = g.OneOf(TEXTS), b = g.OneOf(TEXTS), c = g.OneOf(CHARS), d = g.OneOf(CHARS);
  switch (g.Pick(4)) {
    case 0: return form("@xi0 = strlen(" + a + ");\n@xi1 = strlen(" + b + ") + " + num(g.Pick(9)) + ";");
    case 1: return form("@xi2 = " + c + ";\n@xi3 = " + c + " + " + (g.Chance(30) ? std::string("'#'") : d) + ";");
    case 2: {
      const std::string name = g.AddFunction("int #()", {"int xd0 = " + c + ";", "char xt0[16];"},
                                             {"strcpy(xt0, " + a + ");", "return strlen(xt0) * 1000 + xt0[0] + xd0;"});
      return calling("@xi4 = @" + name + "();", name);
    }
    default: {
      const std::string name = g.AddFunction("int #(int pk)", {"char xt0[16];"},
                                             {"strcpy(xt0, " + b + ");", "return xt0[pk] + " + d + ";"});
      return calling("@xi5 = @" + name + "(" + num(g.Pick(2)) + ");", name);
    }
  }
}

// sizeof of ints, floats, arrays, texts, a parameter and the type names.
std::vector<Stmt> sizeof_forms(Generator& g) {
  static const std::vector<std::string> NAMES = {"@xi1", "@xf2", "@xa0", "int", "float"};
  const std::string a = g.OneOf(NAMES), b = g.OneOf(NAMES);
  if (g.Chance(60)) return form("@xi0 = sizeof(" + a + ");\n@xi1 = sizeof(" + b + ") + sizeof(" + a + ");");
  const std::string n = num(1 + g.Pick(9));
  const std::string name = g.AddFunction("int #(int pk, float pv)", {"int xr0[" + n + "];", "char xt0[" + n + "];"},
                                         {"return sizeof(xr0) * 100 + sizeof(xt0) + sizeof(pk) + sizeof(pv);"});
  return calling("@xi3 = @" + name + "(1, 2.5);", name);
}

// A condition of an #if or #elif line: numbers, C's operators, and the
// names xm0 and xm1 (#defined with a number), xm2 (#defined with none)
// and xm3 (never #defined), by value or by defined.
std::string if_condition(Generator& g) {
  static const std::vector<std::string> FORMS = {
      "0", "1", "2", "defined(@xm0)", "defined @xm2", "!defined(@xm3)", "defined(@xm3)", "@xm0", "@xm1 == 2",
      "@xm3", "@xm0 + @xm1 > 2", "1 + 2 * 3 == 7", "(1 || 0) && 0", "defined(@xm1) && @xm1 < 3", "10 / 3 == 3",
      "-1 < 0", "(2 << 2) == 8", "@xm3 == 0 || defined(@xm2)", "1 ? 0 : 1"};
  return g.OneOf(FORMS);
}

// Conditional lines in a body: #if, #ifdef, #ifndef, #elif, #else,
// nested; the names they test #defined once in the program, before the
// first block.
std::vector<Stmt> if_blocks(Generator& g) {
  std::string text;
  if (!g.once) {
    g.once = true;
    text = "#define @xm0 " + num(g.Pick(3)) + "\n#define @xm1 " + num(g.Pick(4)) + "\n#define @xm2\n";
  }
  static const std::vector<std::string> HEADS = {"#if ", "#ifdef ", "#ifndef "};
  const std::string head = g.OneOf(HEADS);
  static const std::vector<std::string> NAMES = {"@xm0", "@xm1", "@xm2", "@xm3"};
  auto opening = [&](const std::string& h) { return h + (h == "#if " ? if_condition(g) : g.OneOf(NAMES)) + "\n"; };
  text += opening(head) + "  @xi0 = 1;\n";
  if (g.Chance(40)) text += "  " + opening("#if ") + "    @xi1 = 7;\n  #else\n    @xi1 = 8;\n  #endif\n";
  for (int k = g.Pick(3); k > 0; k--) text += "#elif " + if_condition(g) + "\n  @xi0 = " + num(1 + k) + ";\n";
  if (g.Chance(60)) text += "#else\n  @xi0 = 5;\n";
  text += "#endif";
  Stmt st;
  st.text = Both(text);
  return {st};
}

// An empty body (C's empty statement) after a for, a while or an if.
std::vector<Stmt> empty_bodies(Generator& g) {
  const std::string n = num(1 + g.Pick(5));
  switch (g.Pick(3)) {
    case 0:
      return form("@xi1 = 0;\nfor (@xi0 = 0; @xi0 < " + n + "; @xi0++)" + (g.Chance(50) ? "" : " ") + ";\n@xi1 = @xi1 + 10;");
    case 1: {
      const std::string name = g.AddFunction("int #()", {}, {"@xi2 = @xi2 + 1;", "return @xi2;"});
      return calling("@xi2 = 0;\nwhile (@" + name + "() < " + n + ");\n@xi1 = @xi2 + 3;", name);
    }
    default:
      return form("@xi0 = " + num(g.Pick(4)) + ";\nif (@xi0 > 1) ;\nelse @xi1 = 5;\n@xi2 = @xi0 + 1;");
  }
}

// Numbers with leading zeros that C reads as the same value.
std::vector<Stmt> leading_zeros_same(Generator& g) {
  static const std::vector<std::string> FORMS = {"0", "00", "07", "000", "05", "0.5", "010.5", "00.25"};
  return form("@xf0 = " + g.OneOf(FORMS) + " + 1;\n@xi0 = " + g.OneOf(std::vector<std::string>{"0", "00", "06", "01"}) + ";");
}

// Numbers C reads as octal or with an int suffix, or refuses (08): the
// language refuses each (the C side, which must compile, is given 8 for 08).
std::vector<Stmt> leading_zeros_octal(Generator& g) {
  std::vector<Stmt> out = form("@xi1 = 0;");
  Stmt st;
  switch (g.Pick(4)) {
    case 0: st.text = Both("@xi0 = 010 + @xi1;"); break;
    case 1: st.text = Both("@xi0 = 0777;"); break;
    case 2: st.text = Code{"xi0 = 08;", "@xi0 = 8;"}; break;
    default: st.text = Both(g.Chance(50) ? "@xi0 = 10u;" : "@xi0 = @xi1 + 7U;"); break;
  }
  out.push_back(st);
  return out;
}

// Order tests of a NaN (0.0 / 0.0, made in a function of the form's own)
// against ints, floats and computed sides, on either side, in an if, in
// && and ||, in a loop's test and in a counted loop's body: each is false
// in C. Some programs pass 2.0 instead (the quotient 1.0), so the same
// forms' true side is checked too.
std::vector<Stmt> nan_comparisons(Generator& g) {
  static const std::vector<std::string> OPS = {"<", "<=", ">", ">="};
  static const std::vector<std::string> OTHERS = {"pl", "pl * 1.0", "px", "px * 2.0", "pl + px", "3", "0.5", "-2.5"};
  static const std::vector<std::string> NANS = {"xr0", "xr0", "xr0 * 1.0", "xr0 + px"};
  std::vector<std::string> lines = {"xr0 = pz / pz;", "xr1 = 0;"};
  const int tests = 3 + g.Pick(3);
  for (int k = 0; k < tests; k++) {
    const std::string op = g.OneOf(OPS), other = g.OneOf(OTHERS), nan = g.OneOf(NANS);
    const std::string test = g.Chance(50) ? nan + " " + op + " " + other : other + " " + op + " " + nan;
    const std::string bit = num(1 << k);
    switch (g.Pick(5)) {
      case 0: lines.push_back("if ((" + test + ") && (pl > -9)) {\n  xr1 = xr1 + " + bit + ";\n}"); break;
      case 1: lines.push_back("if ((pl < -9) || (" + test + ")) {\n  xr1 = xr1 + " + bit + ";\n}"); break;
      case 2:
        lines.push_back("xr2 = 0;\nwhile (" + test + ") {\n  xr2 = xr2 + 1;\n  if (xr2 > 2) {\n    break;\n  }\n}");
        lines.push_back("xr1 = xr1 + xr2 * " + bit + ";");
        break;
      case 3:
        lines.push_back("for (xr2 = 0; xr2 < 3; xr2++) {\n  if (" + test + ") {\n    xr1 = xr1 + " + bit + ";\n  }\n}");
        break;
      default: lines.push_back("if (" + test + ") {\n  xr1 = xr1 + " + bit + ";\n}"); break;
    }
  }
  lines.push_back("return xr1;");
  const std::string name = g.AddFunction("int #(float pz, int pl, float px)", {"float xr0;", "int xr1;", "int xr2;"}, lines);
  static const std::vector<std::string> XS = {"2.5", "-1.5", "0.75", "4.0"};
  const std::string call = "@" + name + "(" + (g.Chance(75) ? "0.0" : "2.0") + ", " + num(g.Pick(9) - 3) + ", " +
                           g.OneOf(XS) + ")";
  return calling("@xi" + num(g.Pick(6)) + " = " + call + ";", name);
}

// Calls of int functions whose int result a float would not hold (a sum,
// difference or product of two ints past 2^24, wrapping past 2^31) inside
// sums, products and tests: C uses the int the function returned. The
// results stay within 2^24, where the float arithmetic around the call is
// exact.
std::vector<Stmt> int_calls_in_sums(Generator& g) {
  struct Pair {
    const char* op;
    int u, v;
  };
  // u op v in 32 wrapping bits lies within 2^24 of zero.
  static const std::vector<Pair> PAIRS = {
      {"+", -16777219, 16777217}, {"+", 2147483647, -2147483600}, {"+", -2147483647 - 1, -2147483647 - 1},
      {"+", 1073741824, -1073741811}, {"-", 16777217, 16777216}, {"-", -2147483647 - 1, 2147483600},
      {"-", 33554435, 33554431}, {"*", 65537, 65535}, {"*", 65536, 65536}, {"*", 1073741825, 4}};
  const Pair p = g.OneOf(PAIRS);
  const std::string name = g.AddFunction("int #(int pu, int pv)", {}, {std::string("return pu ") + p.op + " pv;"});
  const std::string call = "@" + name + "(@xi1, @xi2)";
  std::string use;
  switch (g.Pick(5)) {
    case 0: use = "@xi0 = " + num(1 + g.Pick(9)) + " + " + call + ";"; break;
    case 1: use = "@xi0 = " + call + " + " + num(1 + g.Pick(9)) + ";"; break;
    case 2: use = "@xi0 = " + call + " * 2 - 1;"; break;
    case 3: use = "@xf0 = " + call + " * 0.5;"; break;
    default: use = "@xi0 = 0;\nif (" + call + " + 1 > " + num(g.Pick(5)) + ") {\n  @xi0 = 1;\n}"; break;
  }
  return calling("@xi1 = " + num(p.u) + ";\n@xi2 = " + num(p.v) + ";\n" + use, name);
}

// An int zero made by a product or a minus of ints, in floats: C's int
// zero has no sign, so 1.0 divided by it is +inf and it prints as 0.
std::vector<Stmt> int_zero_sign(Generator& g) {
  const std::string neg = num(-1 - g.Pick(9));
  switch (g.Pick(6)) {
    case 0: return form("@xi1 = " + neg + ";\n@xf0 = 1.0 / (@xi1 * 0);");
    case 1: return form("@xi1 = 0;\n@xf1 = 1.0 / (-@xi1);");
    case 2: return form("@xi1 = 0;\n@xf2 = -@xi1;");
    case 3: return form("@xi1 = " + neg + ";\n@xf3 = @xi1 * 0;");
    case 4: return form("@xi1 = " + neg + ";\n@xf0 = 1.0 / (0 * @xi1 + 0 * @xi1);");
    default: {
      const std::string name = g.AddFunction("int #(int pv)", {}, {g.Chance(50) ? "return pv * 0;" : "return -pv;"});
      return calling("@xf1 = 1.0 / @" + name + "(" + (g.Chance(50) ? neg : "0") + ");", name);
    }
  }
}

}  // namespace

// One place to switch a class: its row here, and its name in
// KNOWN_DIFFERENT while its scripts compute other values than C. A class
// whose form the language refuses with a diagnostic says Expect::REFUSED.
const std::vector<FormClass> FORM_CLASSES = {
    {"common", nullptr, Expect::SAME_AS_C},
    {"for-limit-changed-in-body", for_limit_changed, Expect::SAME_AS_C},
    {"for-variable-on-right", for_variable_on_right, Expect::SAME_AS_C},
    {"for-float-start", for_float_start, Expect::SAME_AS_C},
    {"incdec-prefix-statement", incdec_prefix, Expect::SAME_AS_C},
    {"incdec-postfix-statement", incdec_postfix, Expect::SAME_AS_C},
    {"incdec-in-expression", incdec_in_expression, Expect::REFUSED},
    {"else-after-braceless-loop-one-line", else_after_loop_one_line, Expect::SAME_AS_C},
    {"else-after-braceless-loop-lines", else_after_loop_lines, Expect::SAME_AS_C},
    {"else-after-braceless-if", else_after_braceless_if, Expect::SAME_AS_C},
    {"break-in-while", break_in_while, Expect::SAME_AS_C},
    {"break-in-braceless-if", break_in_braceless_if, Expect::SAME_AS_C},
    {"int-function-float-return", int_function_float_return, Expect::SAME_AS_C},
    {"int-literals-past-float-precision", int_literals_past_float, Expect::SAME_AS_C},
    {"negate-float-zero", negate_float_zero, Expect::SAME_AS_C},
    {"hash-after-code", hash_after_code, Expect::REFUSED},
    {"two-declarations-one-line", two_declarations, Expect::SAME_AS_C},
    {"exponent-and-leading-point-numbers", number_forms, Expect::SAME_AS_C},
    {"for-less-than-exit-value", for_less_than_exit, Expect::SAME_AS_C},
    {"recursive-function", recursive_function, Expect::SAME_AS_C},
    {"switch-case-break", switch_case, Expect::SAME_AS_C},
    {"break-else-in-loop", break_else_in_loop, Expect::SAME_AS_C},
    {"case-on-one-line", case_on_one_line, Expect::SAME_AS_C},
    {"braceless-chain-in-loop", braceless_chain_in_loop, Expect::SAME_AS_C},
    {"while-braceless-if-else", while_braceless_if_else, Expect::SAME_AS_C},
    {"for-limit-call-or-element", for_limit_call_or_element, Expect::SAME_AS_C},
    {"return-in-loop", return_in_loop, Expect::SAME_AS_C},
    {"call-in-loop-test", call_in_loop_test, Expect::SAME_AS_C},
    {"nan-comparisons", nan_comparisons, Expect::SAME_AS_C},
    {"int-calls-inside-sums", int_calls_in_sums, Expect::SAME_AS_C},
    {"int-zero-has-no-sign", int_zero_sign, Expect::SAME_AS_C},
    {"escapes-and-strlen", escapes_and_strlen, Expect::SAME_AS_C},
    {"sizeof", sizeof_forms, Expect::SAME_AS_C},
    {"if-blocks", if_blocks, Expect::SAME_AS_C},
    {"empty-bodies", empty_bodies, Expect::SAME_AS_C},
    {"leading-zeros-same-value", leading_zeros_same, Expect::SAME_AS_C},
    {"leading-zeros-octal-and-suffixes", leading_zeros_octal, Expect::REFUSED},
    {"sprintf-formats", sprintf_formats, Expect::SAME_AS_C},
    {"sscanf-fields", sscanf_fields, Expect::SAME_AS_C},
};

const std::vector<std::string> KNOWN_DIFFERENT = {};

bool KnownDifferent(const std::string& name) {
  return std::find(KNOWN_DIFFERENT.begin(), KNOWN_DIFFERENT.end(), name) != KNOWN_DIFFERENT.end();
}

}  // namespace cc_diff
