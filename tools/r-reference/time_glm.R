# Wall time of R's glm on the benchmark data of bench/hurdlekit_bench.cc:
#   Rscript time_glm.R [ROWS ...]        (default 10000 100000 1000000)
# The data are the "large" recipe of datasets.R at the given row count. Each
# figure is the median of several runs of glm(binomial) on all rows plus
# glm(Gamma(link = "log")) on the positive rows, with glm's default control, and
# of lm on the log of the positive costs.
source(file.path(local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", file_arg[1])))
}), "datasets.R"))

rows <- as.numeric(commandArgs(trailingOnly = TRUE))
if (length(rows) == 0) rows <- c(1e4, 1e5, 1e6)
recipe <- hk_datasets[[which(vapply(hk_datasets, function(s) s$name, "") == "large")]]

elapsed <- function(expr_fn, repeats) {
  times <- vapply(seq_len(repeats), function(i) system.time(expr_fn())[["elapsed"]], 0)
  median(times)
}

for (n in rows) {
  sized <- recipe
  sized$n <- n
  data <- hk_generate(sized)
  X <- data$X
  d <- as.numeric(data$y > 0)
  Xp <- X[d > 0, , drop = FALSE]
  yp <- data$y[d > 0]
  repeats <- if (n >= 1e6) 3 else 5
  two_part <- elapsed(function() {
    glm(d ~ X - 1, family = binomial())
    glm(yp ~ Xp - 1, family = Gamma(link = "log"))
  }, repeats)
  lognormal <- elapsed(function() lm(log(yp) ~ Xp - 1), repeats)
  cat(sprintf("rows=%d glm_two_part_seconds=%.4f lm_lognormal_seconds=%.4f\n", as.integer(n), two_part, lognormal))
}
