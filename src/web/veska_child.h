// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska in a pseudo-terminal of 80 x 25 as xterm-256color, with the
// environment veska-web was given and no signal blocked: the one program whose screen the browsers
// see and whose keyboard the operator's browser is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "web/key_labels.h"

namespace web {

// The veska beside this program, else the one on PATH ("veska").
std::string find_veska();

class VeskaChild {
 public:
  // Starts `program` with `args` in `dir` ("" = here), its Ctrl keys'
  // labels read first; false and `error` when it could not.
  bool start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
             std::string& error);
  // Starts it again as it was started, once the last one has ended.
  bool restart(std::string& error) { return start(program_, args_, dir_, error); }

  int master() const { return master_; }
  // The Ctrl keys' labels of the veska last started, as its help box shows
  // them; all "" when they could not be read, which labels_problem() says.
  const KeyLabels& labels() const { return labels_; }
  const std::string& labels_problem() const { return labels_problem_; }
  pid_t pid() const { return pid_; }
  // Waits for veska to end: its exit status, or 128 + the signal.
  int wait();

 private:
  std::string program_, dir_;
  std::vector<std::string> args_;
  KeyLabels labels_;
  std::string labels_problem_;
  int master_ = -1;  // closed by whoever watches it (the server's loop)
  pid_t pid_ = -1;
};

}  // namespace web
