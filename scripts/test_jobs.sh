# Sourced by the scripts that run CTest: `test_jobs`, how many tests run side by side. Twice the
# cores, since most tests spend their time waiting on a play's clock or on another program;
# VELMORA_TEST_JOBS sets another number.
test_jobs=${VELMORA_TEST_JOBS:-$((2 * $(nproc)))}
