# Collation and date formatting by language tag against strcoll_l and
# strftime_l called directly under the same locale.
qx_add_bench(locale_bench locale_bench.cpp)
