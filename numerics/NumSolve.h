/*
 * Newton solver for n nonlinear equations f(x) = 0 and dense matrix inversion.
 *
 * Neither allocates: the caller owns the unknowns, the work array (2n^2 + 5n doubles) and the
 * pivot array (n ints) and keeps them from call to call. No state survives a call.
 */
#ifndef KS_NUMERICS_NUMSOLVE_H
#define KS_NUMERICS_NUMSOLVE_H

/* Residual callback: fills f (n values) for the point x (n values, read only). */
typedef void (*tNumResidualFunc)(const double* x, double* f, void* ctx);

/*
 * Solves f(x) = 0 from the start point in x; x holds the solution or the best point on return.
 *  0   converged (residual measure |f|/n at most sqrt(tol), or the step test)
 *  1   no usable Jacobian in ten builds
 * -5 .. -1  ended without convergence, final measure below 1e-4, 1e-3, 1e-2, 0.1, 1
 *  3   the same with a measure of 1 or more (or NaN)
 * Callers treat positive results as failure. On return W starts with the inverse Jacobian, what
 * the inversion left of the Jacobian, then f at the returned x.
 */
int Num_NewtonSolve(int n, tNumResidualFunc func, double* x, double* W, int* perm, void* ctx,
                    double tol);

/* The same iteration, the same results bit for bit, with diffFunc for the evaluations after which
 * func follows or the solver returns a result <= 0 at x: the Jacobian's difference columns but
 * the last of each build, the coordinate search's trials and the line search's trials (except in
 * the last iteration). diffFunc must give f with the same bits as func; what it may leave out is
 * work no one needs until that next call of func, such as the model's by-products of an
 * evaluation: on a result <= 0 the caller evaluates func at x again where it needs them. A
 * positive result always follows a call of func. null: func throughout. */
int Num_NewtonSolveDiff(int n, tNumResidualFunc func, tNumResidualFunc diffFunc, double* x,
                        double* W, int* perm, void* ctx, double tol);

/* Inverse of the n x n row-major A into Ainv (A is destroyed), Gauss-Jordan with full pivoting.
 * 0 when every pivot was found, else n - j for the elimination step j that had none. */
int Num_InvertMat(int n, double* A, double* Ainv, int* perm);

#endif
