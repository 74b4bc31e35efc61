# Penalised IRLS (ridge `ridge` off the intercept) with the library's start
# values and update, for the logistic and the log-link gamma parts.
# The stopping rule is a parameter: the reference values run to full
# convergence; where the program's estimates are compared, its own rule is
# repeated (largest coefficient change below 1e-6, at most 50 steps, logistic
# variance floored at 1e-6).
#   on_limit: what a fit still moving after max_steps gives: "last" (the last
#   coefficients), "null" or "stop" (an error).
penalized_irls <- function(X, y, family, ridge, max_steps, tolerance, weight_floor = 0,
                           on_limit = "stop") {
  p <- ncol(X)
  b <- rep(0, p)
  if (family == "gamma") b[1] <- log(mean(y))
  penalty <- diag(c(0, rep(ridge, p - 1)), p, p)
  for (step in seq_len(max_steps)) {
    eta <- drop(X %*% b)
    if (family == "logistic") {
      mu <- 1 / (exp(-eta) + 1)
      W <- pmax(mu * (1 - mu), weight_floor)
      z <- (y - mu) / W + eta
    } else {
      mu <- exp(eta)
      W <- rep(1, length(y))
      z <- (y - mu) / mu + eta
    }
    b_new <- drop(solve(crossprod(X, X * W) + penalty, crossprod(X, W * z)))
    change <- max(abs(b_new - b))
    b <- b_new
    if (change < tolerance) return(b)
  }
  switch(on_limit,
         last = b,
         null = NULL,
         stop = stop("penalised IRLS did not converge in ", max_steps, " steps"))
}
