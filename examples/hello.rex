/* hello.rex: greets whoever is named on the command line.
   Packed with keldoran it becomes one executable:
     keldoran pack examples/hello.rex -o hello && ./hello Ada Lovelace  */
parse arg who
if who = '' then who = 'world'
parse source system . program
say 'Hello,' strip(who)'!'
say 'This is' program', running on' system'.'
return length(strip(who))
