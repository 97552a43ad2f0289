# Outside libraries of the GUI half of the utility library.
#
# db, script: the data-set and form helpers (records of the connection layer's queries; the SQL
#             lexer that finds the WHERE condition of a query)
target_link_libraries(vesk_gui PUBLIC db script)
