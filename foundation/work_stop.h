#pragma once
// Long computations that their caller may want to end early (the plane
// cuts of a fracture, asked to end by a quit or the watchdog) read the
// request inside their loops through WorkStopRequested, without knowing who
// asks. The caller opens a WorkStop on the thread that runs the work,
// naming the question to ask; each job of a pool opens its own. Outside a
// WorkStop nothing asks the work to end, so the same code run by a tool or
// a test goes to its end.
//
// Once the question has answered true, the scope answers true to every
// later read: all the checks of one piece of work agree, and the work
// unwinds to its caller, which gives up whole.
namespace qor {

// The question a WorkStop asks: whether whoever runs the work wants it to end.
using WorkStopQuestion = bool (*)();

class WorkStop {
 public:
  explicit WorkStop(WorkStopQuestion asked);
  ~WorkStop();
  WorkStop(const WorkStop&) = delete;
  WorkStop& operator=(const WorkStop&) = delete;
  // Whether the work must end now (the question asked unless it has
  // answered true already).
  bool requested();

 private:
  friend WorkStopQuestion CurrentWorkStopQuestion();
  WorkStopQuestion asked_;
  bool seen_ = false;
  WorkStop* outer_;
};

// The request as the thread's innermost WorkStop sees it; false on a
// thread without one. Cheap enough to read every few hundred steps of a
// loop.
bool WorkStopRequested();

// The question of the thread's innermost WorkStop (null without one), for
// work the thread hands to workers of its own (a weld's chunks): each
// worker opens a WorkStop with it.
WorkStopQuestion CurrentWorkStopQuestion();

}  // namespace qor
