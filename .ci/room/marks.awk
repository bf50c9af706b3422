# The marked ```sh blocks of the documents named on the command line, each
# after a line of the form
#   <!-- clean-room: NAME[ after PREVIOUS][, in a clone][, also on Debian 13] -->
# Writes each block's lines to DIR/NAME (awk -v dir=DIR) and prints one line
# a block: NAME, PREVIOUS or "-", then 1 or 0 for "in a clone" and for
# "also on Debian 13", then FILE:LINE.  A ```sh block without a mark, a
# mark without a block, a mark of another form, an empty block and a name
# marked twice all fail.
function bad(message) {
	printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
	failed = 1
}
FNR == 1 {
	prev = ""
	if (open)
		bad("a ```sh block that does not end")
	open = 0
}
open && /^```$/ {
	if (!lines)
		bad("an empty ```sh block")
	close(out)
	open = 0
	prev = $0
	next
}
open {
	print > out
	lines++
	prev = $0
	next
}
prev ~ /^<!-- clean-room:/ && !/^```sh$/ {
	bad("a clean-room mark without a ```sh block on the next line")
}
/^```sh$/ {
	mark = prev
	open = 1
	lines = 0
	out = "/dev/null"
	if (!sub(/^<!-- clean-room: /, "", mark) || !sub(/ -->$/, "", mark)) {
		bad("a ```sh block without a <!-- clean-room: NAME --> line before it")
		next
	}
	n = split(mark, field, ", ")
	after = "-"
	if (field[1] ~ /^[a-z0-9-]+ after [a-z0-9-]+$/) {
		after = field[1]
		sub(/.* after /, "", after)
		sub(/ .*/, "", field[1])
	}
	if (field[1] !~ /^[a-z0-9-]+$/) {
		bad("a clean-room mark whose NAME is not lower-case letters, digits and -: " mark)
		next
	}
	clone = trixie = 0
	for (i = 2; i <= n; i++)
		if (field[i] == "in a clone")
			clone = 1
		else if (field[i] == "also on Debian 13")
			trixie = 1
		else
			bad("a clean-room mark says \"" field[i] "\"," \
			    " not \"in a clone\" or \"also on Debian 13\"")
	if (field[1] in where) {
		bad("the block " field[1] " is marked twice, first at " where[field[1]])
		next
	}
	where[field[1]] = FILENAME ":" FNR
	out = dir "/" field[1]
	printf "" > out
	print field[1], after, clone, trixie, where[field[1]]
	next
}
{ prev = $0 }
END {
	if (open)
		bad("a ```sh block that does not end")
	exit failed
}
