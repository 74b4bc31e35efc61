# Seeded test datasets for the cost models, built from nothing but the MINSTD
# generator and exact arithmetic (+, -, *, /, floor, sqrt), so the C++ tests
# (hurdlekit/tests/reference_data.cc) rebuild every value bit for bit.
#
# Generator: s <- 16807 * s mod (2^31 - 1), u = s / (2^31 - 1), started at `seed`.
# Every row draws five numbers in this order: u_e, u_y, u_s, u_p, u_c.
#   exposure = 1 when u_e < exposure_share, else 0
#   x2       = floor(10 * u_y) (a follow-up year 0..9), or with near_separation
#              floor(1000 * u_y) / 100 (a score in [0, 10))
#   male     = 1 when u_s < 0.5, else 0
#   p        = 0.35 + 0.25 * exposure + 0.03 * x2 - 0.08 * male, or with
#              near_separation min(1, max(0, 0.5 + 0.5 * (x2 - 5) + 0.1 * exposure))
#   positive = u_p < p
#   mean     = 200 * (1 + 0.6 * exposure) * (1 + 0.05 * x2) * (1 + 0.3 * male)
#   cost     = mean * 0.5 / sqrt(u_c) with heavy_tail (Pareto, shape 2), else
#              mean * (0.25 + 1.5 * u_c); 0 when not positive
# Design columns: intercept 1, exposure, x2, male, then the extra column:
#   "constant": 2 in every row; "collinear": 2 * x2.
# Cluster label of row r (from 0): floor(r / rows_per_cluster).

hk_datasets <- list(
  list(name = "tiny", n = 20, seed = 20, exposure_share = 0.5, heavy_tail = FALSE,
       near_separation = FALSE, extra = "none", rows_per_cluster = 4),
  list(name = "heavy_tail", n = 2000, seed = 7, exposure_share = 0.3, heavy_tail = TRUE,
       near_separation = FALSE, extra = "none", rows_per_cluster = 5),
  list(name = "rare_exposure", n = 20000, seed = 99, exposure_share = 0.01, heavy_tail = FALSE,
       near_separation = FALSE, extra = "none", rows_per_cluster = 10),
  list(name = "near_separation", n = 2000, seed = 4242, exposure_share = 0.4, heavy_tail = FALSE,
       near_separation = TRUE, extra = "none", rows_per_cluster = 5),
  list(name = "constant_column", n = 500, seed = 31337, exposure_share = 0.5, heavy_tail = FALSE,
       near_separation = FALSE, extra = "constant", rows_per_cluster = 5),
  list(name = "collinear", n = 500, seed = 271828, exposure_share = 0.5, heavy_tail = TRUE,
       near_separation = FALSE, extra = "collinear", rows_per_cluster = 5),
  list(name = "large", n = 100000, seed = 123456789, exposure_share = 0.2, heavy_tail = TRUE,
       near_separation = FALSE, extra = "none", rows_per_cluster = 8)
)

hk_minstd <- function(seed, count) {
  out <- numeric(count)
  s <- seed
  for (k in seq_len(count)) {
    s <- 16807 * s
    s <- s - floor(s / 2147483647) * 2147483647
    out[k] <- s / 2147483647
  }
  out
}

hk_generate <- function(recipe) {
  n <- recipe$n
  u <- matrix(hk_minstd(recipe$seed, 5 * n), nrow = n, ncol = 5, byrow = TRUE)
  exposure <- ifelse(u[, 1] < recipe$exposure_share, 1, 0)
  if (recipe$near_separation) {
    x2 <- floor(1000 * u[, 2]) / 100
    p <- pmin(1, pmax(0, 0.5 + 0.5 * (x2 - 5) + 0.1 * exposure))
  } else {
    x2 <- floor(10 * u[, 2])
  }
  male <- ifelse(u[, 3] < 0.5, 1, 0)
  if (!recipe$near_separation) p <- 0.35 + 0.25 * exposure + 0.03 * x2 - 0.08 * male
  positive <- u[, 4] < p
  mean <- 200 * (1 + 0.6 * exposure) * (1 + 0.05 * x2) * (1 + 0.3 * male)
  draw <- if (recipe$heavy_tail) 0.5 / sqrt(u[, 5]) else 0.25 + 1.5 * u[, 5]
  y <- ifelse(positive, mean * draw, 0)
  X <- cbind(1, exposure, x2, male)
  if (recipe$extra == "constant") X <- cbind(X, 2)
  if (recipe$extra == "collinear") X <- cbind(X, 2 * x2)
  dimnames(X) <- NULL
  list(X = X, y = y, cluster = floor((seq_len(n) - 1) / recipe$rows_per_cluster))
}
