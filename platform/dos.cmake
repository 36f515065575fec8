# DOS file view, shell commands, clock.
