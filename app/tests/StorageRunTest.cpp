// Result files of whole runs of the program.
